// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/commands.h"

namespace tarnu {

std::string supportUrl(std::string_view address) {
  return std::string("mailto:") + std::string(address) + std::string(kSupportSubject);
}

}  // namespace tarnu
