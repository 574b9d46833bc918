# cmake -DIN=file -DOUT=file.gz -P gzip.cmake
# Compresses without a name or time stamp in the header, so that the output depends on the
# content only.
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "gzip failed on ${IN}: ${result}")
endif()
