// SPDX-License-Identifier: GPL-3.0-or-later
#include "clients/profiles.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "clients/web_origin.h"
#include "support/url_text.h"

namespace tarnu {

namespace {

constexpr size_t kLongestProduct = 200;

// The bundled web client opens its compose screen from this route after "/#", followed by the
// whole mailto: URL with only letters, marks and digits left as they are.
constexpr std::string_view kBundledComposeRoute = "/?mailto=";

// ---- Roundcube --------------------------------------------------------------------------------
// Its page creates window.rcmail, an rcube_webmail, whose env holds the user's settings and, on
// pages with the folder list, unread_counts: every folder's unread count by name, INBOX among
// them once the first count request has answered. compose_extwin is the user's "compose in a new
// window" preference. A folder whose count did not change since the last request is not sent
// again, so a count missing from the object is one the page does not know yet.

constexpr std::string_view kRoundcubeDetection = R"js(function () {
  var r = window.rcmail;
  if (typeof window.rcube_webmail !== 'function' || !(r instanceof window.rcube_webmail) ||
      !r.env || typeof r.env !== 'object')
    return null;
  return {newWindow: r.env.compose_extwin ? 'true' : 'false'};
})js";

constexpr std::string_view kRoundcubeInbox = R"js(function () {
  var r = window.rcmail, counts = r && r.env && r.env.unread_counts;
  return counts && typeof counts.INBOX === 'number' ? counts.INBOX : null;
})js";

// ---- SOGo -------------------------------------------------------------------------------------
// Its pages are Angular applications whose module, named on the body's ng-app attribute, begins
// "SOGo."; an inline script defines ApplicationBaseURL, the current module's path ("/SOGo/so/
// <user>/Mail/" in the mail module), and UserFolderURL, the user's own ("/SOGo/so/<user>/"). The
// mail module's controller is window.$mailboxController
// (a compose window reaches its opener's); its accounts hold the mailbox objects, the first
// account's inbox having the id "<account id>/folderINBOX" and the count in unseenCount, which the
// client refreshes by itself.

constexpr std::string_view kSogoDetection = R"js(function () {
  var body = document.body, base = window.ApplicationBaseURL, folder = window.UserFolderURL;
  if (!body || !/^SOGo\./.test(body.getAttribute('ng-app') || '') || typeof base !== 'string')
    return null;
  var facts = {};
  if (/\/Mail\/$/.test(base))
    facts.base = base;
  else if (typeof folder === 'string' && folder)
    facts.base = folder.replace(/\/?$/, '/') + 'Mail/';
  // The compose screen a link can open is SOGo's pop-up view, which closes its window once the
  // message is sent: it always gets a window of its own, whatever the user's choice for the
  // compose screens SOGo opens itself.
  facts.newWindow = 'true';
  return facts;
})js";

constexpr std::string_view kSogoInbox = R"js(function () {
  var controller = window.$mailboxController, account, boxes, box, i;
  if (!controller) {
    try { controller = window.opener && window.opener.$mailboxController; } catch (e) {}
  }
  account = controller && controller.accounts && controller.accounts[0];
  boxes = account && (account.$$flattenMailboxes || account.$mailboxes);
  if (!boxes || typeof boxes.length !== 'number') return null;
  for (i = 0; i < boxes.length; i++) {
    box = boxes[i];
    if (box && (box.id === account.id + '/folderINBOX' || box.type === 'inbox'))
      return typeof box.unseenCount === 'number' ? box.unseenCount : null;
  }
  return null;
})js";

// ---- Horde IMP --------------------------------------------------------------------------------
// Its dynamic view defines HordeCore and DimpCore; the mailbox page DimpBase, whose INBOX is the
// inbox's identifier and whose folder list gives each mailbox's unseen count. The compose page is
// dynamic.php?page=compose beside the page itself, and takes to, cc, bcc, subject and body.

constexpr std::string_view kHordeDetection = R"js(function () {
  var core = window.DimpCore;
  if (!core || typeof core !== 'object' || !core.conf || typeof window.HordeCore !== 'object')
    return null;
  return {base: location.pathname.replace(/[^\/]*$/, '')};
})js";

constexpr std::string_view kHordeInbox = R"js(function () {
  var base = window.DimpBase, box;
  if (!base || !base.INBOX) return null;
  if (base.flist && typeof base.flist.getMbox === 'function') {
    box = base.flist.getMbox(base.INBOX);
    if (box && typeof box.unseen === 'function') return box.unseen();
  }
  return typeof base.getUnseenCount === 'function' ? base.getUnseenCount(base.INBOX) : null;
})js";

// ---- SnappyMail and RainLoop ------------------------------------------------------------------
// The page is an element #rl-app and a global rl with settings and setTitle; setTitle appends
// " - " and the product title from the settings ("title"). rl.app.folderList() holds the folders,
// the inbox's isInbox() true and its unread count in unreadEmails(). "?mailto&to=" followed by a
// mailto: URL opens the compose screen with the URL's fields once the user is signed in.

constexpr std::string_view kSnappyMailDetection = R"js(function () {
  var rl = window.rl, facts = {};
  if (!rl || typeof rl !== 'object' || typeof rl.setTitle !== 'function' || !rl.settings ||
      typeof rl.settings.get !== 'function' || !document.getElementById('rl-app'))
    return null;
  try {
    var title = rl.settings.get('title');
    if (typeof title === 'string') facts.product = title;
  } catch (e) {}
  return facts;
})js";

constexpr std::string_view kSnappyMailInbox = R"js(function () {
  var app = window.rl && window.rl.app, list, folder, i;
  list = app && typeof app.folderList === 'function' ? app.folderList() : null;
  if (!list || typeof list.length !== 'number') return null;
  for (i = 0; i < list.length; i++) {
    folder = list[i];
    if (folder && typeof folder.isInbox === 'function' && folder.isInbox())
      return typeof folder.unreadEmails === 'function' ? folder.unreadEmails() : null;
  }
  return null;
})js";

// ---- Nextcloud Mail ---------------------------------------------------------------------------
// Every Nextcloud page defines OC, with webroot the installation's path ("" at the root). The mail
// app's compose address is index.php/apps/mail/compose?uri= followed by a mailto: URL, the address
// it registers itself for mailto: links with.

constexpr std::string_view kNextcloudDetection = R"js(function () {
  var oc = window.OC;
  if (!oc || typeof oc !== 'object' || typeof oc.webroot !== 'string' ||
      typeof oc.generateUrl !== 'function')
    return null;
  return {base: oc.webroot.replace(/\/?$/, '/')};
})js";

// ---- The page script around the table ----------------------------------------------------------
// It looks for a client once a second, and gives up after ten tries without one. Once a client is
// found it reports it, and again whenever a fact or the inbox's count changes, for as long as the
// page stays; a client without an inbox count is reported once.

constexpr std::string_view kScriptStart = R"js((function (report) {
  var profiles = [)js";

constexpr std::string_view kScriptBody = R"js(
  var last = '', tries = 0, timer = 0, keys = ['base', 'newWindow', 'product'];
  function call(f) {
    try { return f ? f() : null; } catch (e) { return null; }
  }
  function count(f) {
    var n = call(f);
    if (typeof n === 'string' && /^[0-9]+$/.test(n)) n = Number(n);
    return typeof n === 'number' && isFinite(n) && n >= 0 ? String(Math.floor(n)) : null;
  }
  function check() {
    var chosen = null, facts = null, message, n, text, i;
    for (i = 0; i < profiles.length && !chosen; i++) {
      if (forced && profiles[i][0] !== forced) continue;
      facts = call(profiles[i][1]);
      if (facts && typeof facts === 'object') {
        chosen = profiles[i];
      } else if (forced) {
        chosen = profiles[i];
        facts = {};
      }
    }
    if (!chosen) {
      if (++tries >= 10) clearInterval(timer);
      return;
    }
    message = {name: chosen[0]};
    for (i = 0; i < keys.length; i++)
      if (typeof facts[keys[i]] === 'string') message[keys[i]] = facts[keys[i]];
    n = count(chosen[2]);
    if (n !== null) message.inbox = n;
    text = JSON.stringify(message);
    if (text !== last) {
      last = text;
      report(message);
    }
    if (!chosen[2]) clearInterval(timer);
  }
  timer = setInterval(check, 1000);
  check();
})()js";

// ---- Text helpers -------------------------------------------------------------------------------

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The title without the "(3) " these clients put in front for the unread count.
std::string_view withoutCount(std::string_view title) {
  if (!title.starts_with('(')) return title;
  size_t end = 1;
  while (end < title.size() && isAsciiDigit(title[end])) ++end;
  if (end == 1 || end + 1 >= title.size() || title[end] != ')' || title[end + 1] != ' ')
    return title;
  return trimBlanks(title.substr(end + 1));
}

// The server address without a query or fragment, where the clients' own paths are added.
std::string_view withoutQuery(std::string_view server) {
  return server.substr(0, server.find_first_of("?#"));
}

std::string joined(const std::vector<std::string>& list, std::string_view separator) {
  std::string out;
  for (const std::string& item : list) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// Appends "&name=value" with the value encoded (a line break as %0A), or nothing for an empty
// value.
void addParameter(std::string& url, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  url += '&';
  url += name;
  url += '=';
  url += percentEncodeComponent(value);
}

std::optional<std::string> onOriginWithBase(std::string_view server, const ClientFacts& facts,
                                            std::string_view rest) {
  std::optional<std::string_view> origin = writtenOrigin(server);
  if (!origin || facts.base.empty()) return std::nullopt;
  return std::string(*origin) + facts.base + std::string(rest);
}

// ---- Compose addresses --------------------------------------------------------------------------

std::optional<std::string> bundledCompose(std::string_view server, const ClientFacts&,
                                          const MailtoFields&, std::string_view url,
                                          ComposeWindow) {
  return std::string(server) + "/#" + std::string(kBundledComposeRoute) +
         percentEncodeAlphanumerics(url);
}

// Roundcube: the compose action with the fields in its own parameters. It decodes _to once more
// after the query's own decoding and reads a "?" in it as the start of mailto: fields, so "%"
// and "?" in the recipients are escaped once more before the query's encoding.
std::optional<std::string> roundcubeCompose(std::string_view server, const ClientFacts&,
                                            const MailtoFields& fields, std::string_view,
                                            ComposeWindow window) {
  std::string url = std::string(withoutQuery(server)) + "/?_task=mail&_action=compose";
  std::string to;
  for (char c : joined(fields.to, ", ")) {
    if (c == '%') {
      to += "%25";
    } else if (c == '?') {
      to += "%3F";
    } else {
      to += c;
    }
  }
  addParameter(url, "_to", to);
  addParameter(url, "_cc", joined(fields.cc, ", "));
  addParameter(url, "_bcc", joined(fields.bcc, ", "));
  addParameter(url, "_subject", fields.subject);
  addParameter(url, "_body", fields.body);
  // The client opens its compose screen in a window of its own with _extwin=1, and closes that
  // window once the message is sent; in the window that asked, that would close the mail list.
  if (window == ComposeWindow::New) url += "&_extwin=1";
  return url;
}

// SOGo: its stand-alone compose view, which takes a whole mailto: URL after "new?". It finds each
// field with a search for "cc=", "bcc=", "subject=" and "body=" anywhere in the URL, so a "bcc="
// field would also be read as the Cc; the Cc comes first in the URL, and without one the Bcc
// cannot be passed safely and is left out, for the user to add.
std::optional<std::string> sogoCompose(std::string_view server, const ClientFacts& facts,
                                       const MailtoFields& fields, std::string_view,
                                       ComposeWindow) {
  MailtoFields passed = fields;
  if (passed.cc.empty()) passed.bcc.clear();
  return onOriginWithBase(
      server, facts, "UIxMailPopupView#!/Mail/0/new?" + percentEncodeComponent(mailtoUrl(passed)));
}

std::optional<std::string> hordeCompose(std::string_view server, const ClientFacts& facts,
                                        const MailtoFields& fields, std::string_view,
                                        ComposeWindow) {
  std::optional<std::string> url = onOriginWithBase(server, facts, "dynamic.php?page=compose");
  if (!url) return std::nullopt;
  addParameter(*url, "to", joined(fields.to, ", "));
  addParameter(*url, "cc", joined(fields.cc, ", "));
  addParameter(*url, "bcc", joined(fields.bcc, ", "));
  addParameter(*url, "subject", fields.subject);
  addParameter(*url, "body", fields.body);
  return url;
}

std::optional<std::string> snappyMailCompose(std::string_view server, const ClientFacts&,
                                             const MailtoFields& fields, std::string_view,
                                             ComposeWindow) {
  return std::string(withoutQuery(server)) +
         "/?mailto&to=" + percentEncodeComponent(mailtoUrl(fields));
}

std::optional<std::string> nextcloudCompose(std::string_view server, const ClientFacts& facts,
                                            const MailtoFields& fields, std::string_view,
                                            ComposeWindow) {
  return onOriginWithBase(
      server, facts,
      "index.php/apps/mail/compose?uri=" + percentEncodeComponent(mailtoUrl(fields)));
}

// ---- Subtitles ----------------------------------------------------------------------------------

// "(3) Roundcube Webmail :: Inbox" and Horde's "Horde :: Inbox": the part after the product.
std::string afterProduct(std::string_view title, const ClientFacts&) {
  std::string_view text = withoutCount(title);
  constexpr std::string_view kSeparator = " :: ";
  if (size_t at = text.find(kSeparator); at != std::string_view::npos)
    text = text.substr(at + kSeparator.size());
  return std::string(trimBlanks(text));
}

// "(3) Inbox | Mail | SOGo": the part before the module and the product.
std::string sogoSubtitle(std::string_view title, const ClientFacts&) {
  std::string_view text = withoutCount(title);
  constexpr std::string_view kSeparator = " | ";
  size_t last = text.rfind(kSeparator);
  if (last == std::string_view::npos) return std::string(trimBlanks(text));
  size_t before = last == 0 ? std::string_view::npos : text.rfind(kSeparator, last - 1);
  return std::string(trimBlanks(text.substr(0, before == std::string_view::npos ? last : before)));
}

// "(3) ann@example.org - Mailbox - SnappyMail Webmail": the part before the product's title.
std::string snappyMailSubtitle(std::string_view title, const ClientFacts& facts) {
  std::string_view text = withoutCount(trimBlanks(title));
  if (!facts.product.empty()) {
    std::string suffix = " - " + facts.product;
    if (text == facts.product) return {};
    if (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  }
  return std::string(trimBlanks(text));
}

const std::array<ClientProfile, 6> kProfiles = {{
    {kBundledClient, "Bundled web client", Verification::Tested, {}, {}, bundledCompose, nullptr},
    {"roundcube", "Roundcube", Verification::Tested, kRoundcubeDetection, kRoundcubeInbox,
     roundcubeCompose, afterProduct},
    {"sogo", "SOGo", Verification::Tested, kSogoDetection, kSogoInbox, sogoCompose, sogoSubtitle},
    {"horde", "Horde IMP", Verification::DocumentedOnly, kHordeDetection, kHordeInbox, hordeCompose,
     afterProduct},
    {"snappymail", "SnappyMail or RainLoop", Verification::DocumentedOnly, kSnappyMailDetection,
     kSnappyMailInbox, snappyMailCompose, snappyMailSubtitle},
    {"nextcloud",
     "Nextcloud Mail",
     Verification::DocumentedOnly,
     kNextcloudDetection,
     {},
     nextcloudCompose,
     nullptr},
}};

std::string lowerTrimmed(std::string_view text) {
  std::string out(trimBlanks(text));
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

}  // namespace

std::span<const ClientProfile> clientProfiles() {
  return kProfiles;
}

const ClientProfile& bundledProfile() {
  return kProfiles.front();
}

const ClientProfile* profileNamed(std::string_view name) {
  auto found = std::find_if(kProfiles.begin(), kProfiles.end(),
                            [&](const ClientProfile& profile) { return profile.name == name; });
  return found == kProfiles.end() ? nullptr : &*found;
}

const ClientProfile& chosenProfile(std::string_view setting, std::string_view reported) {
  if (const ClientProfile* chosen = profileNamed(lowerTrimmed(setting))) return *chosen;
  if (const ClientProfile* found = profileNamed(reported)) return *found;
  return bundledProfile();
}

std::optional<std::string> composeAddress(const ClientProfile& profile, std::string_view server,
                                          const ClientFacts& facts, std::string_view mailtoUrl,
                                          ComposeWindow window) {
  std::optional<MailtoFields> fields = parseMailto(mailtoUrl);
  if (!fields) return std::nullopt;
  std::optional<std::string> address = profile.compose(server, facts, *fields, mailtoUrl, window);
  if (!address) return std::nullopt;
  // The bundled client's address is checked as the program has always checked it before loading.
  bool loadable =
      &profile == &bundledProfile() ? isValidUrl(*address) : isServerAddress(*address, server);
  if (!loadable) return std::nullopt;
  return address;
}

std::optional<std::string> clientSubtitle(const ClientProfile& profile, std::string_view title,
                                          const ClientFacts& facts) {
  if (!profile.subtitle) return std::nullopt;
  return profile.subtitle(title, facts);
}

std::optional<uint64_t> pageCount(std::string_view digits) {
  if (digits.empty() || digits.size() > 16 ||
      !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
    return std::nullopt;
  uint64_t count = 0;
  for (char digit : digits) count = count * 10 + static_cast<uint64_t>(digit - '0');
  if (count > kLargestPageCount) return std::nullopt;
  return count;
}

ClientReport checkedReport(std::string_view name, std::string_view base, std::string_view newWindow,
                           std::string_view product, std::string_view inbox) {
  ClientReport report;
  report.profile = profileNamed(name);
  if (isBasePath(base)) report.facts.base = std::string(base);
  report.facts.composeInNewWindow = newWindow == "true";
  if (product.size() <= kLongestProduct &&
      g_utf8_validate(product.data(), static_cast<gssize>(product.size()), nullptr) &&
      std::none_of(product.begin(), product.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    report.facts.product = std::string(product);
  report.inboxCount = pageCount(inbox);
  return report;
}

std::string clientScript(std::string_view setting, std::string_view reportFunction) {
  const ClientProfile* named = profileNamed(lowerTrimmed(setting));
  if (named == &bundledProfile()) return {};
  std::string script(kScriptStart);
  bool first = true;
  for (const ClientProfile& profile : kProfiles) {
    if (profile.detection.empty()) continue;
    if (!first) script += ',';
    first = false;
    script += "\n    ['";
    script += profile.name;
    script += "', ";
    script += profile.detection;
    script += ", ";
    script += profile.inboxCount.empty() ? std::string_view("null") : profile.inboxCount;
    script += ']';
  }
  script += "\n  ];\n  var forced = '";
  if (named) script += named->name;
  script += "';";
  script += kScriptBody;
  script += reportFunction;
  script += ");\n";
  return script;
}

}  // namespace tarnu
