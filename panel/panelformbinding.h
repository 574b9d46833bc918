#pragma once

#include "panel/serialportwidgetform.h"

struct FormatSetting;

// Between a panel's format record and the option widgets of its form: the widgets show the
// record, and the record takes what the user changed. Callers block their own reactions to the
// widgets' signals while showing.
namespace PanelFormBinding {

// Every receive and send option, and the font of the receive pane and the send editor.
void showFormat(const SerialPortWidgetForm &ui, const FormatSetting &format);
// Which auto-feed fields can be edited, as the feed flags say.
void showAutoFeed(const SerialPortWidgetForm &ui, const FormatSetting &format);

// The display options that take effect at once: receive and send format, feeds, time, echo, loop.
void readDisplayOptions(const SerialPortWidgetForm &ui, FormatSetting &format);
// The send options; true when the loop interval changed.
bool readSendOptions(const SerialPortWidgetForm &ui, FormatSetting &format);
// The auto-feed fields the display tick copies.
void readAutoFeed(const SerialPortWidgetForm &ui, FormatSetting &format);

} // namespace PanelFormBinding
