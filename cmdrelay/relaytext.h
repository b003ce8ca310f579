// CmdRelay's own texts.
#pragma once

// 1 the connect dialog's help, 2 the log title while not connected,
// 3 the log title while connected; "" for any other id.
const char* relay_text(int id);
