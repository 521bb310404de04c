// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web clients the program knows: how each one is recognised in its own page, the address of
// its compose screen for a mailto: URL, where its inbox's unread count lives and how its page
// title becomes the window's subtitle. The bundled web client is one of them, and the one used
// whenever no other is recognised or chosen.
//
// A page is recognised by a script that runs at document end in the main frame and looks for the
// client's own globals and markers, never at the user agent or the server's name. It reports
// through a function it is given (the bridge's), with an object of strings: "name", the
// profile's name, and what the profile's compose address and subtitle need ("base", "newWindow",
// "product"), and "inbox", the inbox's unread count when the client holds one. It reports again
// whenever any of these change, and so follows the count as the client refreshes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clients/mailto.h"

namespace tarnu {

// The value of the client= setting that lets the page's own markers decide.
inline constexpr std::string_view kAutomaticClient = "auto";
inline constexpr std::string_view kBundledClient = "bundled";

enum class Verification {
  Tested,          // against the client's real package, in the end-to-end tests
  DocumentedOnly,  // from the client's public documentation and sources alone
};

// What a client's page reported about itself, checked.
struct ClientFacts {
  // A path on the server's origin (isBasePath), or empty when not reported.
  std::string base;
  // The user's choice in the client: compose in a window of its own.
  bool composeInNewWindow = false;
  // The product name the client appends to its titles.
  std::string product;
  bool operator==(const ClientFacts&) const = default;
};

// Where a compose screen opens: in the window that asked, or in a window of its own.
enum class ComposeWindow { Current, New };

// Where the client itself opens its compose screen: in a new window when its user chose so.
inline ComposeWindow composeWindow(const ClientFacts& facts) {
  return facts.composeInNewWindow ? ComposeWindow::New : ComposeWindow::Current;
}

struct ClientProfile {
  std::string_view name;   // the setting's value and the name the page script reports
  std::string_view label;  // the name a user reads in the settings window
  Verification verification;
  // A JavaScript function expression run in the page: the facts object, or null when the page is
  // not this client's. Empty for the bundled client, which has no marker of its own.
  std::string_view detection;
  // A JavaScript function expression run in the page that gives the inbox's unread count, or null
  // while the client holds none; empty when the count's place is not known, and the title's count
  // is used instead.
  std::string_view inboxCount;
  // The compose address for the fields of a mailto: URL, opened in `window`, or nothing when the
  // facts it needs were not reported. `url` is the mailto: URL itself, for clients that take it
  // whole.
  std::optional<std::string> (*compose)(std::string_view server, const ClientFacts& facts,
                                        const MailtoFields& fields, std::string_view url,
                                        ComposeWindow window);
  // The part of the page's title the subtitle shows; nullptr for the window's own title rule.
  std::string (*subtitle)(std::string_view title, const ClientFacts& facts);
};

// Every known client, the bundled one first.
std::span<const ClientProfile> clientProfiles();

const ClientProfile& bundledProfile();

// The profile of that name, or nullptr.
const ClientProfile* profileNamed(std::string_view name);

// The profile a window uses: the one the setting names, or with "auto" (or a name the program
// does not know) the one the page reported, and the bundled client when neither names one.
const ClientProfile& chosenProfile(std::string_view setting, std::string_view reported);

// The address of the profile's compose screen for a mailto: URL ("mailto:" alone for a new,
// empty message), to be loaded in `window` (see composeWindow: a client may need to know that
// its compose screen has a window of its own). It is always one of the server's own pages;
// nothing when the URL is not a mailto: URL, when the profile lacks a fact it needs, or when the
// address would not be on the server. For the bundled client it is the server address, "/#", and
// the compose route of the mail-link rewrite, exactly as the program has always loaded it.
std::optional<std::string> composeAddress(const ClientProfile& profile, std::string_view server,
                                          const ClientFacts& facts, std::string_view mailtoUrl,
                                          ComposeWindow window = ComposeWindow::Current);

// The subtitle's text under the profile's own title rule, or nothing for a profile that keeps the
// window's title rule. Empty text means the title names nothing, and the server's host is shown.
std::optional<std::string> clientSubtitle(const ClientProfile& profile, std::string_view title,
                                          const ClientFacts& facts);

// What a page's client report says, checked: the profile of the reported name (nullptr for a name
// not in the table), facts that pass their checks (the rest left empty), and the inbox count when
// it is a decimal number of at most 16 digits no larger than kLargestPageCount.
struct ClientReport {
  const ClientProfile* profile = nullptr;
  ClientFacts facts;
  std::optional<uint64_t> inboxCount;
};
ClientReport checkedReport(std::string_view name, std::string_view base, std::string_view newWindow,
                           std::string_view product, std::string_view inbox);

// What the server's web client said of itself, shared by every window on the server: each page of
// the client says the same, so it stands from page to page and from window to window, and a new
// window knows its client before its page has said anything.
struct ClientState {
  bool reported = false;
  std::string reportedName;  // empty when the page was no client in the table
  ClientFacts facts;
  // The inbox's unread count, as the client last reported it.
  std::optional<uint64_t> inboxCount;
};

// The largest whole number a page's own numbers hold exactly (2^53 - 1).
inline constexpr uint64_t kLargestPageCount = 9007199254740991;

// A count as the page wrote it in decimal digits, or nothing for anything else or a larger one.
std::optional<uint64_t> pageCount(std::string_view digits);

// The script a window injects at document end in the main frame for the client= setting, which
// calls `reportFunction` (a JavaScript function expression) with each report; empty when the
// setting names the bundled client, which needs no report.
std::string clientScript(std::string_view setting, std::string_view reportFunction);

}  // namespace tarnu
