#pragma once
// The pictures of ZMT2: the toolbar and menu icons and the program's own picture, drawn
// as SVG files in the program's resources (zmt2/app/icons).
#include <QIcon>
#include <QPixmap>

namespace zmt2 {

// The icon named `name` (":/icons/<name>.svg"), rendered for 16-pixel toolbars and menus
// and for twice that on high-density screens. A name without a picture gives a null
// icon.
QIcon ToolIcon(const char* name);
// The program's picture, `size` pixels square.
QPixmap ProgramPicture(int size);

}  // namespace zmt2
