// The form description of the main window TMain: every control's place, size,
// text and font in 96-DPI pixels. Texts are Windows-1250.
#pragma once

#include "resources/ids.h"
#include "toolkit/controls.h"
#include "toolkit/cp1250.h"
#include "toolkit/forms.h"

namespace main_form {

using namespace tk;

// Bounds throughout are left, top, width and height, so a control's right edge is left plus width.
// Texts with accented letters carry the _1250 suffix; plain ASCII ones such as Label15's go
// without it.
inline constexpr FormDesc Form{
    .windowClass = L"TMain",
    .name = "Main",
    .caption = "Mor-vik v1.0.6 - Telepítő ..."_1250,
    .clientWidth = 500,
    .clientHeight = 320,
    .borderIcons = biSystemMenu,
    .icon = IDI_MAIN,
    .font = {11},
};

// Starts one pixel left of the client area and is 501 wide, so its right edge still lands on 500,
// the client width.
inline constexpr PanelDesc Panel1{"Panel1", {-1, 0, 501, 320}, Bevel::Lowered, Bevel::None, 1};
inline constexpr ButtonDesc Kilepes{"Kilepes", {418, 289, 75, 25}, "&Kilépés"_1250, IDB_EXIT_GLYPH};
// Ends at 333 + 75 = 408, ten pixels before Kilepes; moving or widening one button means adjusting
// the other.
inline constexpr ButtonDesc Tovabb{"Tovabb", {333, 289, 75, 25}, "&Tovább"_1250, IDB_NEXT_GLYPH};
// Only two pixels high, so it shows as a dividing line: five pixels below the pages (2 + 275 =
// 277) and five above the buttons at 289.
inline constexpr PanelDesc Panel2{"Panel2", {187, 282, 311, 2}, Bevel::None, Bevel::Raised, 0};
inline constexpr ImageDesc Logo{"Logo", {5, 5, 180, 310}, IDB_TITLE};

// The three pages share one place; FormShow sets it again.
inline constexpr Bounds kPage{189, 2, 306, 275};

// Page 0: welcome.
inline constexpr GroupBoxDesc UdvGroupBox{"UdvGroupBox", kPage};
// Overrides the form's size of 11. Label15 repeats the 15 by hand to add bold, so a new size has
// to be set there too.
inline constexpr FontDesc kWelcomeFont{15};
inline constexpr LabelDesc Label1{"Label1", 16, 24, "Üdvözöllek !"_1250, {17, FontStyle::Italic}};
// Running text broken by hand over Label9, 10, 11 and 13, 24 pixels apart, each with its own left;
// rewording one line can mean breaking and placing the others again.
inline constexpr LabelDesc Label9{"Label9", 12, 83, "A tovább gomb megnyomására megkezdődik"_1250, kWelcomeFont};
inline constexpr LabelDesc Label10{"Label10", 12, 107, "a telepítés. A játék 20 MB szabad merevlemez"_1250,
                                   kWelcomeFont};
inline constexpr LabelDesc Label11{"Label11", 30, 131, "területet igényel. További információkért"_1250,
                                   kWelcomeFont};
inline constexpr LabelDesc Label13{"Label13", 80, 155, "lásd az olvassel.txt fájlt."_1250, kWelcomeFont};
inline constexpr LabelDesc Label14{"Label14", 112, 216, "Kellemes időtöltést kívánnak a:"_1250, kWelcomeFont};
inline constexpr LabelDesc Label15{"Label15", 144, 240, "Nodrimax tagjai", {15, FontStyle::Bold}};

// Page 1: the folder.
inline constexpr GroupBoxDesc DirGroupBox{"DirGroupBox", kPage};
inline constexpr EditDesc DirEdit{"DirEdit", {57, 51, 162, 21}};
// The mnemonic is the a, because Tovabb already takes T.
inline constexpr ButtonDesc Talloz{"Talloz", {223, 51, 75, 22}, "T&allózás"_1250};
inline constexpr CheckBoxDesc IkonAsztalraCB{"IkonAsztalraCB", {8, 95, 277, 17}, "Ikon elhelyezése az Asztalra"_1250,
                                             true};
inline constexpr LabelDesc Label2{"Label2", 8, 16, "Kérlek válassz könyvtárat, ahova instalálhatom a játékot:"_1250};
inline constexpr LabelDesc Label3{"Label3", 8, 55, "Könyvtár: "_1250};

// Page 2: progress. Each step has a pending mark (M) and a done mark (P) at one place.
inline constexpr GroupBoxDesc ProgressGroupBox{"ProgressGroupBox", kPage};
inline constexpr int kMarkLeft = 32;
inline constexpr int kMarkTops[] = {56, 80, 104, 128};
// Evaluated at compile time for the constants below, so a step without an entry in kMarkTops fails
// to compile. Step 2, for example, gives the bounds {32, 104, 16, 16}.
inline constexpr ImageDesc Mark(const char* name, int step, int bitmap) {
  return {name, {kMarkLeft, kMarkTops[step], 16, 16}, bitmap, true, RGB(255, 255, 255)};
}
inline constexpr LabelDesc Label4{"Label4", 8, 24, "Kis türelmét kérjük ..."_1250};
inline constexpr ImageDesc ImageDirM = Mark("ImageDirM", 0, IDB_PENDING);
inline constexpr ImageDesc ImageDirP = Mark("ImageDirP", 0, IDB_DONE);
inline constexpr LabelDesc Label5{"Label5", 56, 58, "Könyvtár ellenőrzése, létrehozása ..."_1250};
inline constexpr ImageDesc ImageUnpackM = Mark("ImageUnpackM", 1, IDB_PENDING);
inline constexpr ImageDesc ImageUnpackP = Mark("ImageUnpackP", 1, IDB_DONE);
inline constexpr LabelDesc Label6{"Label6", 56, 81, "Az adatok kicsomagolása ..."_1250};
inline constexpr ImageDesc ImageUnpackMusicM = Mark("ImageUnpackMusicM", 2, IDB_PENDING);
inline constexpr ImageDesc ImageUnpackMusicP = Mark("ImageUnpackMusicP", 2, IDB_DONE);
inline constexpr LabelDesc Label7{"Label7", 56, 105, "A zenék kicsomagolása ..."_1250};
inline constexpr ImageDesc ImageCreateShotCutM = Mark("ImageCreateShotCutM", 3, IDB_PENDING);
inline constexpr ImageDesc ImageCreateShotcutP = Mark("ImageCreateShotcutP", 3, IDB_DONE);
inline constexpr LabelDesc Label8{"Label8", 56, 129, "Linkek létrerehozása ..."_1250};
// Right-aligned against 243, so a long name grows to the left, away from CRCLabel, which starts at
// 248 on the same row.
inline constexpr LabelDesc FNameLabel{"FNameLabel", 243, 224, "", {}, Alignment::Right};
inline constexpr LabelDesc CRCLabel{"CRCLabel", 248, 224, ""};
inline constexpr ProgressBarDesc ProgressBar{"ProgressBar", {8, 244, 289, 16}, 0, 100, 1};

}  // namespace main_form
