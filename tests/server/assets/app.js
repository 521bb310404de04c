// SPDX-License-Identifier: GPL-3.0-or-later
"use strict";

// A fake mail web client. It routes by the URL fragment, the way real mail web clients do, so
// that the desktop program can be tested on the same kind of navigation it meets in real use.

const kTitleSuffix = " · Tarnu";

const kNewMail = {
  id: 42, from: "Ada Lovelace", address: "ada@example.org", time: "Now", unread: true,
  subject: "Lunch on Friday?",
  body: "Hi!\n\nAre you free for lunch on Friday? The new place by the station has a terrace " +
        "and I would love to hear how the engine is coming along.\n\nAda",
};

const kInbox = [
  {
    id: 1, from: "Grace Hopper", address: "grace@example.org", time: "09:41", unread: true,
    subject: "Compiler notes",
    body: "Here are my notes from the review. The short version: fewer flags, better errors.\n\n" +
          "Grace",
  },
  {
    id: 2, from: "Alan Turing", address: "alan@example.org", time: "08:15", unread: true,
    subject: "Re: the imitation game",
    body: "I think the question is badly posed, but the game itself is worth playing. Shall we " +
          "try it at the next meeting?\n\nAlan",
  },
  {
    id: 3, from: "Katherine Johnson", address: "katherine@example.org", time: "Yesterday",
    unread: true, subject: "Trajectory check",
    body: "I went through the numbers twice. They hold up, with one correction on page four.\n\n" +
          "Katherine",
  },
  {
    id: 4, from: "Edsger Dijkstra", address: "edsger@example.org", time: "Mon", unread: false,
    subject: "On the cruelty of really teaching",
    body: "Attached is the draft. Comments welcome, agreement optional.\n\nEdsger",
  },
  {
    id: 5, from: "Barbara Liskov", address: "barbara@example.org", time: "Sun", unread: false,
    subject: "Substitution, again",
    body: "If it walks like a duck but needs batteries, you have the wrong abstraction.\n\nBarbara",
  },
];

const kFolders = {
  "/sent": [
    {
      id: 101, from: "To: Grace Hopper", address: "grace@example.org", time: "Tue", unread: false,
      subject: "Re: Compiler notes", body: "Thanks, I will go through them this week.",
    },
  ],
  "/drafts": [
    {
      id: 201, from: "To: Alan Turing", address: "alan@example.org", time: "Mon", unread: false,
      subject: "Meeting agenda", body: "1. The game\n2. Tea",
    },
  ],
};

const kNotifications = {
  "notify-with-link": {
    type: "notify", title: "Settings changed", body: "Open the settings to review them.",
    link: "#/settings",
  },
  "notify-without-link": {type: "notify", title: "Reminder", body: "This one has no link."},
  "notify-markup": {
    type: "notify", title: "<b>bold</b> & <img src=x>", body: "<b>bold</b> & <img src=x> body",
  },
};

const kPopupUrl = "/#/popup-target";
const kPopupBrowserUrl = "/?tarnu_browser=1#/popup-target";
const kExternalUrl = "https://example.org/";

let unreadCount = 3;
let newMailArrived = false;
let blobUrl = null;

function currentRoute() {
  const route = location.hash.slice(1);
  return route === "" ? "/" : route;
}

// Builds an element; strings among the children become text nodes, so nothing is parsed as markup.
function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === "class") node.className = value;
    else node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
}

function fromTemplate(id) {
  return document.getElementById(id).content.firstElementChild.cloneNode(true);
}

function showToast(text) {
  const toast = document.getElementById("toast");
  toast.textContent = text;
  toast.classList.add("visible");
  clearTimeout(showToast.timer);
  showToast.timer = setTimeout(() => toast.classList.remove("visible"), 2500);
}

// The desktop program injects TarnuNative; in an ordinary browser it is missing and nothing is
// posted.
function postToNative(message) {
  if (!window.TarnuNative) return false;
  window.TarnuNative.postMessage(JSON.stringify(message));
  return true;
}

function appendLog(id, text) {
  const log = document.getElementById(id);
  if (log) log.textContent += text + "\n";
}

function postTestLog(entry) {
  const line = JSON.stringify(entry);
  postToNative({type: "test-log", line});
  appendLog("dialog-log", line);
}

function inboxMessages() {
  return newMailArrived ? [kNewMail, ...kInbox] : kInbox;
}

function findMessage(id) {
  return [kNewMail, ...kInbox, ...kFolders["/sent"], ...kFolders["/drafts"]]
      .find((message) => String(message.id) === id);
}

function messageRow(message, selected) {
  const classes = ["message-row", message.unread ? "unread" : "", selected ? "selected" : ""];
  return element("a", {class: classes.join(" ").trim(), href: `#/message/${message.id}`,
                       id: `message-row-${message.id}`},
      element("span", {class: "avatar", "aria-hidden": "true"}, message.from.replace("To: ", "")[0]),
      element("span", {class: "row-from"}, message.from),
      element("time", {class: "row-time"}, message.time),
      element("span", {class: "row-subject"}, message.subject),
      element("span", {class: "row-snippet"}, message.body.split("\n")[0]));
}

function readingPane(message) {
  if (!message) {
    return element("div", {class: "reading-pane empty", id: "reading-pane"},
        element("div", {class: "empty-mark", "aria-hidden": "true"}, "\u2709"),
        element("p", {}, "Select a message to read it."));
  }
  return element("article", {class: "reading-pane", id: "message-view"},
      element("h1", {id: "message-subject"}, message.subject),
      element("div", {class: "message-meta"},
          element("span", {class: "avatar large", "aria-hidden": "true"},
              message.from.replace("To: ", "")[0]),
          element("div", {},
              element("div", {id: "message-from", class: "meta-from"}, message.from),
              element("div", {class: "meta-address"}, message.address)),
          element("time", {class: "meta-time"}, message.time)),
      element("div", {class: "message-body", id: "message-body"}, message.body),
      element("a", {class: "button secondary", id: "message-reply",
                    href: `#/?mailto=${encodeURIComponent(`mailto:${message.address}`)}`}, "Reply"));
}

function mailboxScreen(id, messages, selected, openMessage) {
  const list = element("div", {class: "message-list", id: "message-list"},
      ...messages.map((message) => messageRow(message, message === selected)));
  if (messages.length === 0) list.append(element("p", {class: "hint"}, "Nothing here."));
  return element("section", {class: "mailbox", id}, list, readingPane(openMessage));
}

function messageScreen(id) {
  const message = findMessage(id);
  const screen = mailboxScreen("screen-message", inboxMessages(), message, message);
  if (!message) {
    screen.querySelector("#reading-pane p").textContent = `There is no message ${id}.`;
  }
  return screen;
}

// The desktop program opens mailto: links as "#/?mailto=" followed by the encoded mailto: URL.
function composeScreen(encoded) {
  let address = encoded;
  try {
    address = decodeURIComponent(encoded);
  } catch {
    // A malformed escape is shown as it came, which is more useful than an empty field.
  }
  let subject = "";
  const query = address.indexOf("?");
  if (query >= 0) subject = new URLSearchParams(address.slice(query + 1)).get("subject") ?? "";
  return element("section", {class: "page compose", id: "screen-compose"},
      element("h1", {}, "New message"),
      element("div", {class: "card compose-card"},
          element("div", {class: "field"}, element("span", {class: "field-label"}, "To"),
              element("div", {class: "field-value", id: "compose-to"}, address)),
          element("label", {class: "field"}, element("span", {class: "field-label"}, "Subject"),
              element("input", {id: "compose-subject", type: "text", value: subject})),
          element("textarea", {id: "compose-body", rows: "8", placeholder: "Write your message"})),
      element("div", {class: "actions"},
          element("button", {type: "button", id: "compose-send", "data-action": "send"}, "Send"),
          element("a", {class: "button secondary", id: "compose-discard", href: "#/"}, "Discard")));
}

function linksScreen() {
  const screen = fromTemplate("template-links");
  if (blobUrl) URL.revokeObjectURL(blobUrl);
  blobUrl = URL.createObjectURL(new Blob(["<h1>Blob URL</h1>"], {type: "text/html"}));
  screen.querySelector("#link-blob").href = blobUrl;
  // The frame must come from another origin; localhost and 127.0.0.1 are different origins even
  // though they reach the same server.
  const otherHost = location.hostname === "localhost" ? "127.0.0.1" : "localhost";
  screen.querySelector("#frame-other").src = `http://${otherHost}:${location.port}/page?title=frame`;
  for (const link of screen.querySelectorAll(".link-list a")) {
    link.after(element("code", {class: "link-target"}, link.getAttribute("href")));
  }
  return screen;
}

function notifyScreen() {
  const screen = fromTemplate("template-notify");
  for (const [id, message] of Object.entries(kNotifications)) {
    screen.querySelector(`#${id}`).title = JSON.stringify(message);
  }
  return screen;
}

function screenFor(route) {
  if (route === "/") return mailboxScreen("screen-inbox", inboxMessages(), null, null);
  if (route.startsWith("/?mailto=")) return composeScreen(route.slice("/?mailto=".length));
  if (route.startsWith("/message/")) return messageScreen(route.slice("/message/".length));
  if (route in kFolders) return mailboxScreen(`screen-${route.slice(1)}`, kFolders[route], null, null);
  switch (route) {
    case "/settings": return fromTemplate("template-settings");
    case "/notify": return notifyScreen();
    case "/links": return linksScreen();
    case "/downloads": return fromTemplate("template-downloads");
    case "/dialogs": return fromTemplate("template-dialogs");
    case "/popup-target": return fromTemplate("template-popup");
  }
  return element("section", {class: "page", id: "screen-not-found"},
      element("h1", {}, "Nothing here"),
      element("p", {class: "hint"}, `The route ${route} does not exist.`),
      element("a", {class: "button", href: "#/"}, "Back to the inbox"));
}

function titleFor(route) {
  if (route === "/") return `(${unreadCount}) Inbox${kTitleSuffix}`;
  if (route === "/settings") return `Settings${kTitleSuffix}`;
  if (route.startsWith("/?mailto=")) return `New message${kTitleSuffix}`;
  if (route.startsWith("/message/")) {
    const message = findMessage(route.slice("/message/".length));
    if (message) return `(${unreadCount}) ${message.subject}${kTitleSuffix}`;
  }
  return route + kTitleSuffix;
}

function render() {
  const route = currentRoute();
  document.getElementById("route").textContent = route;
  document.getElementById("view").replaceChildren(screenFor(route));
  document.title = titleFor(route);
  document.getElementById("inbox-count").textContent = unreadCount;
  const active = route.startsWith("/message/") ? "/" : route;
  for (const link of document.querySelectorAll("[data-nav]")) {
    link.classList.toggle("active", link.dataset.nav === active);
  }
}

function simulateNewMail() {
  unreadCount += 1;
  newMailArrived = true;
  render();
  const posted = postToNative({
    type: "notify", title: "New message from Ada", body: "Lunch on Friday?", link: "#/message/42",
  });
  showToast(posted ? "New message from Ada" : "New message from Ada (no TarnuNative to tell)");
}

async function askForMedia(name, constraints) {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    for (const track of stream.getTracks()) track.stop();
    postTestLog({dialog: name, answer: "granted"});
  } catch (error) {
    postTestLog({dialog: name, answer: error.name});
  }
}

// JSON has no undefined, and alert gives back nothing; null says "closed, no value".
function logDialog(name, answer) {
  postTestLog({dialog: name, answer: answer === undefined ? null : answer});
}

const kActions = {
  "simulate-mail": simulateNewMail,
  "dialog-alert": () => logDialog("alert", alert("Hello from the page")),
  "dialog-confirm": () => logDialog("confirm", confirm("Delete this message?")),
  "dialog-prompt": () => logDialog("prompt", prompt("Your name?", "Ada")),
  "dialog-prompt-empty": () => logDialog("prompt-empty", prompt("Empty default?")),
  "media-audio": () => askForMedia("media-audio", {audio: true}),
  "media-video": () => askForMedia("media-video", {video: true}),
  "media-both": () => askForMedia("media-both", {audio: true, video: true}),
  "open-popup": () => window.open(kPopupUrl),
  "open-popup-browser": () => window.open(kPopupBrowserUrl),
  "open-external": () => window.open(kExternalUrl),
  "close-window": () => window.close(),
  "send": () => {
    showToast("Sent (not really: this is a test server)");
    location.hash = "#/";
  },
};

for (const [id, message] of Object.entries(kNotifications)) {
  kActions[id] = () => {
    const posted = postToNative(message);
    appendLog("notify-log", (posted ? "posted " : "no TarnuNative, not posted ") +
        JSON.stringify(message));
  };
}

document.addEventListener("click", (event) => {
  const target = event.target.closest("[data-action]");
  if (target && kActions[target.dataset.action]) kActions[target.dataset.action]();
});

document.addEventListener("change", (event) => {
  const input = event.target;
  if (input.id !== "file-single" && input.id !== "file-multiple") return;
  logDialog(input.id, Array.from(input.files, (file) => file.name));
});

window.addEventListener("hashchange", render);
render();
