#pragma once

// A field of a LAN protocol line with the wrong JSON type (or a value the protocol does
// not know): the connection that carried it ends.

#include <stdexcept>

namespace kavilo {

class MesajTurHatasi : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace kavilo
