// The form description of the folder dialog TSelectDir: every control's place,
// size and text in 96-DPI pixels. Texts are Windows-1250.
#pragma once

#include "resources/ids.h"
#include "toolkit/controls.h"
#include "toolkit/cp1250.h"
#include "toolkit/directory_list.h"
#include "toolkit/drive_box.h"
#include "toolkit/forms.h"

namespace dir_form {

using namespace tk;

inline constexpr FormDesc Form{
    .windowClass = L"TSelectDir",
    .name = "SelectDir",
    .caption = "Morvik - Kérlek válassz könyvtárat ..."_1250,
    .clientWidth = 472,
    .clientHeight = 271,
    .borderIcons = biSystemMenu | biMinimize | biMaximize,
    .icon = IDI_SELECT_DIR,
    .font = {11},
};

// Fills the client area, whatever its size.
inline constexpr PanelDesc Panel1{"Panel1", {0, 0, 472, 271}, Bevel::Lowered, Bevel::None, 1};
inline constexpr DriveBoxDesc DriveCB{"DriveCB", {8, 8, 455, 19}};
inline constexpr DirectoryListDesc DirTree{"DirTree", {8, 32, 455, 174}, 16};
inline constexpr EditDesc DirEditBox{"DirEditBox", {8, 211, 455, 21}};
// Both buttons keep their distance to the right and bottom edges.
inline constexpr ButtonDesc Rendben{"Rendben", {308, 239, 75, 25}, "&Rendben", IDB_NEXT_GLYPH};
inline constexpr ButtonDesc Megsem{"Megsem", {389, 239, 75, 25}, "&Megsem", IDB_EXIT_GLYPH};

}  // namespace dir_form
