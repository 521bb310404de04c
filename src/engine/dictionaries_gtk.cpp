// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/dictionaries_gtk.h"

#include <enchant.h>

#include <algorithm>
#include <memory>

#include "settings/settings.h"

namespace tarnu {

namespace {

struct BrokerDeleter {
  void operator()(EnchantBroker* broker) const noexcept { enchant_broker_free(broker); }
};

}  // namespace

std::vector<std::string> installedDictionaries() {
  std::vector<std::string> tags;
  std::unique_ptr<EnchantBroker, BrokerDeleter> broker(enchant_broker_init());
  if (!broker) return tags;
  enchant_broker_list_dicts(
      broker.get(),
      +[](const char* const tag, const char* const, const char* const, const char* const,
          void* list) {
        // Only what the settings could store back is offered.
        if (!tag) return;
        std::vector<std::string>& found = *static_cast<std::vector<std::string>*>(list);
        if (SpellingLanguages parsed = spellingLanguagesIn(tag);
            parsed && parsed->size() == 1 && parsed->front() == tag)
          found.emplace_back(tag);
      },
      &tags);
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

}  // namespace tarnu
