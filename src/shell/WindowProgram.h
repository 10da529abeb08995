#pragma once

#include <memory>

namespace morv {

class FrmMainMorv;
class MorvGlobal;

// Main of the window program: the start-up, then the main window shown. Where the start-up
// found no connect string, or could not start on it, its message offers to set the connection up,
// and the start-up begins again once one is stored. Null when the program is to end; the user
// has been told why.
std::unique_ptr<FrmMainMorv> startWindowProgram(MorvGlobal& global);

} // namespace morv
