/*
 * Equality of session panels and documents, compared field by field; the header's != operators
 * negate these results.
 */
#include "settings/sessiondocument.h"

bool SessionPanel::operator==(const SessionPanel &o) const
{
    return connection == o.connection && format == o.format && sendList == o.sendList;
}

bool SessionDocument::operator==(const SessionDocument &o) const
{
    return columnCount == o.columnCount && quickView == o.quickView && panels == o.panels;
}
