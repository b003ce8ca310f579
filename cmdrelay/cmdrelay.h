// CmdRelay's exports: a host program joins a session as a client, sends
// short text commands to the session's host and receives its commands
// through a callback, with an optional log window and a connect dialog.
// Every call comes from the host's UI thread, the one that called
// g_init_proxy; the callback runs on that thread too, with UTF-8 text that is
// valid only during the call.
#pragma once

#define CMDRELAY_API __attribute__((visibility("default")))

class CRelayProxy;
class QWidget;

using relay_callback = void (*)(const char* text, int user);

extern "C" {
// Destroys an existing proxy first, then makes a new one (null when it cannot).
CMDRELAY_API CRelayProxy* g_init_proxy();
CMDRELAY_API void g_destroy_proxy();
// Stores the callback and the value it gets; "please init first!" without a proxy.
CMDRELAY_API int g_set_callback_on_receive_cmd_from_user(relay_callback callback, int user);
// Makes the log dialog once (with that parent) and shows it (0 hides).
CMDRELAY_API void g_show_proxy_window(int show, QWidget* parent);
// 1 when the text (cut to 255 bytes) was sent; 0 without a proxy, a text or a connection.
CMDRELAY_API int g_send_cmd_to_user(const char* text);
}

// Connects through the connect dialog (use_dialog non-zero) or at once;
// 1 when the client is connected afterwards.
CMDRELAY_API int g_pop_connect_window(const char* host_ip, const char* session, const char* user, int use_dialog);
CMDRELAY_API void g_shutdown_connect();
