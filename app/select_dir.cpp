/*
 * Defines a form without controls, whose constructor only passes settings to TForm.
 */
#include "app/select_dir.h"

#include "toolkit/cp1250.h"

using namespace tk;

// The constructor does not set this; whoever creates the form must.
TSelectDir* SelectDir = nullptr;

TSelectDir::TSelectDir()
    : TForm({.windowClass = L"TSelectDir",
             .name = "SelectDir",
             .caption = "Morvik - Kérlek válassz könyvtárat ..."_1250,
             .clientWidth = 472,
             .clientHeight = 271,
             .borderIcons = biSystemMenu | biMinimize | biMaximize}) {}
