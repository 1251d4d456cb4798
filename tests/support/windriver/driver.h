// The window driver's parts: what every part uses (arguments, the time
// limit of the verbs that wait, failures, numbers, handles, window texts),
// finding windows (find.cpp), input as a user gives it (input.cpp), and the
// controls read and set through memory in the driven process (remote.cpp).
// Each command is one function; windriver.cpp holds their table and main.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace windriver {

using Args = std::vector<std::string>;

// How long the verbs that need something wait for it (ms; -t sets it).
extern DWORD g_timeout;

void Fail(const char* fmt, const std::string& what);
void Fail(const std::string& message);
bool ParseInt(const std::string& s, long* value);
bool StartsWith(const std::string& s, const char* prefix);
HWND ParseHandle(const std::string& s);
std::string Hex(HWND wnd);
// Window text that does not hang on a busy window.
std::string Text(HWND wnd);
void PrintRect(const RECT& r);

// Finding windows (find.cpp). WINDOW and CONTROL as the usage says.
// The first window matching `arg`, waiting up to the timeout.
HWND FindWindowArg(const std::string& arg);
// A descendant of `parent` named by `arg`.
HWND FindControl(HWND parent, const std::string& arg);
// WINDOW [CONTROL] at a[i]: the control when given, else the window.
HWND Target(const Args& a, size_t i = 0);
// Waits up to the timeout until a user could act on `w` (named `name` in
// the message when they cannot).
bool WaitUsable(HWND w, const std::string& name);

// The commands.
// find.cpp: reading windows
int CmdFind(const Args& a);
int CmdGone(const Args& a);
int CmdWindows(const Args& a);
int CmdChildren(const Args& a);
int CmdInfo(const Args& a);
int CmdText(const Args& a);
int CmdWaitText(const Args& a);
int CmdCheck(const Args& a);
int CmdRect(const Args& a);
int CmdClient(const Args& a);
// input.cpp: acting as a user
int CmdClick(const Args& a);
int CmdPostClick(const Args& a);
int CmdMouse(const Args& a);
int CmdDrag(const Args& a);
int CmdKeys(const Args& a);
int CmdChars(const Args& a);
int CmdCommand(const Args& a);
int CmdSysCommand(const Args& a);
int CmdClose(const Args& a);
int CmdResize(const Args& a);
int CmdShow(const Args& a);
// remote.cpp: memory in the driven process
int CmdDrop(const Args& a);
int CmdRows(const Args& a);
int CmdSelectRow(const Args& a);
int CmdCheckRow(const Args& a);
int CmdTreeSelected(const Args& a);
int CmdBrowseSelect(const Args& a);

}  // namespace windriver
