// Commands of the vault session still to be written: recent list, related notes, the map.
// Bodies still to be written answer "not implemented" after their arguments decoded.
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {


}  // namespace vantorel_lib::commands
