// The option panel of a mouse tool, made inside the mouse-tool bar.
#pragma once

#include <functional>

class CMouseTool;
class CMtBar;
class CMtDlg;
class QWidget;

// Makes a tool's option panel as a child of the given parent.
using ToolDlgFactory = std::function<CMtDlg*(QWidget* parent)>;

// Creates the tool's option panel in the main frame's mouse-tool bar and
// shows it; see the overload. Null without a main frame.
CMtDlg* CreateToolDlg(CMouseTool* mt, const ToolDlgFactory& make, int template_id, int icon_id);
// Creates the panel in the bar's client at (40, 2) without resizing it, binds
// it to the tool (which owns it from then on), makes the bar's client as high
// as the panel + 4 pixels, shows the tool's icon (0 keeps the one shown) and
// gives the keyboard focus back to the widget that had it, if that still
// exists. The panel is named "dlg_<template_id>" unless it has a name.
// Null, with nothing made, without a tool, a factory or a bar.
CMtDlg* CreateToolDlg(CMtBar* bar, CMouseTool* mt, const ToolDlgFactory& make, int template_id, int icon_id);
