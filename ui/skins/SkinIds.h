// Resource numbers of the main window's pictures and icon (ui/skins/skins.rc).
#pragma once

#define IDI_QOV 101
#define IDB_WINDOW 201
#define IDB_PANEL_QOV 202
#define IDB_PANEL_MEMORY 203
#define IDB_PANEL_HIJACK 204
#define IDB_PANEL_ADS 205
#define IDB_PANEL_LSP 206
#define IDB_PANEL_FR 207
#define IDB_PANEL_OPTIONS 208
#define IDB_QUESTION 209
