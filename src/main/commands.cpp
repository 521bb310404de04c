#include "main/commands.h"

namespace tarnu {

std::string supportUrl(std::string_view address) {
  return std::string("mailto:") + std::string(address) + std::string(kSupportSubject);
}

}  // namespace tarnu
