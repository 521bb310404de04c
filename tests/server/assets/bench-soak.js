// SPDX-License-Identifier: GPL-3.0-or-later
"use strict";

// The benchmark's soak: reports the load event like the bench page, waits until the benchmark
// says how many navigations to make, then goes back and forth between the inbox and a message,
// one route change per painted frame and a short pause, and reports when it is done.

function beacon(name) {
  const url = `/__beacon?name=${name}`;
  if (!(navigator.sendBeacon && navigator.sendBeacon(url))) fetch(url, {method: "POST"});
}

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}

async function soak() {
  const reply = await fetch("/__wait?name=soak");
  const count = Number(await reply.text());
  for (let i = 0; i < count; ++i) {
    location.hash = i % 2 === 0 ? "#/message/1" : "#/";
    await nextFrame();
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  beacon("soaked");
}

addEventListener("load", () => {
  beacon("loaded");
  if (!window.opener) soak();
});
