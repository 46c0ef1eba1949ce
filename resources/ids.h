// Resource ids of the installer's artwork (shared by the resource script and the code).
#pragma once

#define IDI_MAIN 1
#define IDI_MAIN_IMAGE 201  // the main icon's image, numbered clear of other scripts' icons
#define IDI_SELECT_DIR 2  // the folder dialog's icon, drawn in dialogs/
#define IDB_TITLE 100
#define IDB_PENDING 101
#define IDB_DONE 102
#define IDB_NEXT_GLYPH 103
#define IDB_EXIT_GLYPH 104
