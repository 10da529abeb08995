#pragma once

#include <memory>

namespace morv {

class FrmMainMorv;
class MorvGlobal;

// Main of the window program: the start-up, then the main window shown. Null when the
// program is to end; the user has been told why.
std::unique_ptr<FrmMainMorv> startWindowProgram(MorvGlobal& global);

} // namespace morv
