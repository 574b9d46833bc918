/*
 * Tests the CRC and hex/text tool dialog by driving its child widgets by object name. A fresh
 * ToolBox is built in init and deleted in cleanup, so each test and each data row starts on the
 * first model. The tests cover the model list and its locked parameter fields, and the two
 * conversion buttons. They also check that the result follows each change of input, model or input
 * format, and the parameters shown for each model.
 */
#include "tools/toolbox.h"

#include "codec/crcengine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestToolBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnFirstModelWithFixedParameters();
    void hexToText_data();
    void hexToText();
    void textToHex_data();
    void textToHex();
    void crcFollowsEveryEdit_data();
    void crcFollowsEveryEdit();
    void switchingInputFormatRecalculates();
    void parametersShownPerModel_data();
    void parametersShownPerModel();

private:
    // qFatal ends the whole run rather than failing one test, since every test relies on these
    // widgets.
    template<typename T> T *child(const char *name)
    {
        T *widget = m_box->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("missing child %s", name);
        return widget;
    }

    ToolBox *m_box = nullptr;
};

void TestToolBox::init()
{
    m_box = new ToolBox;
}

void TestToolBox::cleanup()
{
    delete m_box;
    m_box = nullptr;
}

void TestToolBox::opensOnFirstModelWithFixedParameters()
{
    auto *names = child<QComboBox>("cbName");
    QStringList listed;
    for (int i = 0; i < names->count(); ++i)
        listed << names->itemText(i);
    // Compared with the codec's own list, so the combo shows its models in the same order.
    QCOMPARE(listed, crcModelNames());
    QCOMPARE(listed.size(), 8);
    QCOMPARE(names->currentText(), QStringLiteral("CRC-4/ITU"));
    // Parameters of the first model are on show before anything is touched.
    QCOMPARE(child<QLineEdit>("leWidth")->text(), QStringLiteral("4"));
    // The first model's result over the still-empty input.
    QCOMPARE(child<QLineEdit>("leResult")->text(), QStringLiteral("0"));
    for (const char *name : {"leWidth", "lePoly", "leInit", "leXorOut"})
        QVERIFY2(!child<QLineEdit>(name)->isEnabled(), name);
    QVERIFY(!child<QCheckBox>("cbRefIn")->isEnabled());
    QVERIFY(!child<QCheckBox>("cbRefOut")->isEnabled());
}

void TestToolBox::hexToText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("spaced pairs") << "48 65 6C 6C 6F" << "Hello";
    QTest::newRow("unspaced lower case") << "48656c6c6f" << "Hello";
    // A trailing unpaired digit is dropped: "48 65 6" yields bytes 48 and 65, "He".
    QTest::newRow("odd trailing digit is ignored") << "48 65 6" << "He";
    // Bytes are decoded as UTF-8, so these three bytes form the single character U+4F60.
    QTest::newRow("UTF-8 sequence decodes to one character")
        << "E4 BD A0" << QString(QChar(0x4F60));
    QTest::newRow("empty") << "" << "";
}

void TestToolBox::hexToText()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    child<QPlainTextEdit>("inputText")->setPlainText(input);
    child<QPushButton>("hexToText")->click();
    QCOMPARE(child<QPlainTextEdit>("outputText")->toPlainText(), output);
}

void TestToolBox::textToHex_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // Every byte, the last included, is followed by a space.
    QTest::newRow("two letters, a space after each byte") << "AB" << "41 42 ";
    // U+00E9 takes two bytes in UTF-8.
    QTest::newRow("non-ASCII is encoded as UTF-8") << QString(QChar(0xE9)) << "C3 A9 ";
    QTest::newRow("line break") << "a\nb" << "61 0A 62 ";
    QTest::newRow("empty") << "" << "";
}

void TestToolBox::textToHex()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    child<QPlainTextEdit>("inputText")->setPlainText(input);
    child<QPushButton>("textToHex")->click();
    QCOMPARE(child<QPlainTextEdit>("outputText")->toPlainText(), output);
}

void TestToolBox::crcFollowsEveryEdit_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("result");
    // Rows use the input 123456789; results are upper-case hex without leading zeros.
    QTest::newRow("CRC-32 over 123456789") << "CRC-32" << "ASCII" << "123456789" << "CBF43926";
    QTest::newRow("CRC-16/MODBUS over 123456789")
        << "CRC-16/MODBUS" << "ASCII" << "123456789" << "4B37";
    QTest::newRow("CRC-16/USB over 123456789") << "CRC-16/USB" << "ASCII" << "123456789" << "B4C8";
    QTest::newRow("CRC-8 over 123456789") << "CRC-8" << "ASCII" << "123456789" << "F4";
    QTest::newRow("CRC-4/ITU over 123456789") << "CRC-4/ITU" << "ASCII" << "123456789" << "7";
    QTest::newRow("CRC-5/USB over 123456789") << "CRC-5/USB" << "ASCII" << "123456789" << "19";
    QTest::newRow("CRC-32 over hex input of 123456789")
        << "CRC-32" << "Hex" << "31 32 33 34 35 36 37 38 39" << "CBF43926";
    // With no input bytes the result is init xored with xorOut: FFFFFFFF^FFFFFFFF gives 0 for
    // CRC-32, and FFFF^0000 gives FFFF for MODBUS.
    QTest::newRow("CRC-32 over empty input is 0") << "CRC-32" << "ASCII" << "" << "0";
    QTest::newRow("CRC-16/MODBUS over empty input is FFFF")
        << "CRC-16/MODBUS" << "ASCII" << "" << "FFFF";
    // CRC-8 starts at 0, so one zero byte gives 0, shown as "0" rather than "00".
    QTest::newRow("leading zeros are not shown") << "CRC-8" << "Hex" << "00" << "0";
}

void TestToolBox::crcFollowsEveryEdit()
{
    QFETCH(QString, model);
    QFETCH(QString, format);
    QFETCH(QString, input);
    QFETCH(QString, result);
    // The format is set before the model and input, so the first calculation already uses it.
    child<QComboBox>("cbInputFormat")->setCurrentText(format);
    child<QComboBox>("cbName")->setCurrentText(model);
    // Typing is enough; the Calculate button is never pressed.
    child<QPlainTextEdit>("inputCrc")->setPlainText(input);
    QCOMPARE(child<QLineEdit>("leResult")->text(), result);

    // A model change with the input in place recalculates as well.
    child<QComboBox>("cbName")->setCurrentIndex(model == QLatin1String("CRC-4/ITU") ? 7 : 0);
    child<QComboBox>("cbName")->setCurrentText(model);
    QCOMPARE(child<QLineEdit>("leResult")->text(), result);
}

void TestToolBox::switchingInputFormatRecalculates()
{
    child<QComboBox>("cbName")->setCurrentText(QStringLiteral("CRC-32"));
    // In ASCII format these 18 digits are hashed as text; switching to Hex reads them as the bytes
    // 31 to 39, the text "123456789", giving CBF43926.
    child<QPlainTextEdit>("inputCrc")->setPlainText(QStringLiteral("313233343536373839"));
    QCOMPARE(child<QLineEdit>("leResult")->text(),
             QString::number(computeCrc(QStringLiteral("CRC-32"), "313233343536373839"), 16)
                 .toUpper());
    child<QComboBox>("cbInputFormat")->setCurrentText(QStringLiteral("Hex"));
    QCOMPARE(child<QLineEdit>("leResult")->text(), QStringLiteral("CBF43926"));
}

void TestToolBox::parametersShownPerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("poly");
    QTest::addColumn<QString>("init");
    QTest::addColumn<QString>("xorOut");
    QTest::addColumn<bool>("refIn");
    QTest::addColumn<bool>("refOut");
    QTest::newRow("CRC-16/USB")
        << "CRC-16/USB" << "16" << "8005" << "FFFF" << "FFFF" << true << true;
    QTest::newRow("CRC-16/MODBUS pads xorout with zeros")
        << "CRC-16/MODBUS" << "16" << "8005" << "FFFF" << "0000" << true << true;
    // For width 8, poly 7 and init 0 are right-aligned with spaces to two characters, while xorOut
    // is padded with zeros.
    QTest::newRow("CRC-8 right-aligns poly and init with spaces")
        << "CRC-8" << "8" << " 7" << " 0" << "00" << false << false;
    QTest::newRow("CRC-32 poly keeps its width with a space")
        << "CRC-32" << "32" << " 4C11DB7" << "FFFFFFFF" << "FFFFFFFF" << true << true;
    QTest::newRow("CRC-5/ITU poly longer than the field is shown whole")
        << "CRC-5/ITU" << "5" << "15" << "0" << "0" << true << true;
    QTest::newRow("CRC-5/USB") << "CRC-5/USB" << "5" << "5" << "1F" << "1F" << true << true;
}

void TestToolBox::parametersShownPerModel()
{
    QFETCH(QString, model);
    QFETCH(QString, width);
    QFETCH(QString, poly);
    QFETCH(QString, init);
    QFETCH(QString, xorOut);
    QFETCH(bool, refIn);
    QFETCH(bool, refOut);
    child<QComboBox>("cbName")->setCurrentText(model);
    QCOMPARE(child<QLineEdit>("leWidth")->text(), width);
    QCOMPARE(child<QLineEdit>("lePoly")->text(), poly);
    QCOMPARE(child<QLineEdit>("leInit")->text(), init);
    QCOMPARE(child<QLineEdit>("leXorOut")->text(), xorOut);
    QCOMPARE(child<QCheckBox>("cbRefIn")->isChecked(), refIn);
    QCOMPARE(child<QCheckBox>("cbRefOut")->isChecked(), refOut);
}

QTEST_MAIN(TestToolBox)
#include "tst_toolbox.moc"
