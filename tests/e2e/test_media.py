# SPDX-License-Identifier: GPL-3.0-or-later
"""Camera and microphone requests of the page, as the page sees the answers.

This machine has no camera, and the engine refuses capture to pages off the server (blob: and
about: pages) before it asks the program, so the denials are proven by the rule's own tests; here
the page gets the microphone it may have.
"""

import json

from desktop import wait_for

REQUEST = """
const results = {};
const asks = %s;
Promise.all(asks.map(c => navigator.mediaDevices.getUserMedia(c)
    .then(stream => { stream.getTracks().forEach(t => t.stop()); return 'granted'; },
          error => error.name)))
  .then(answers => __tarnuReport({type: 'test-result', answers}));
"""


def test_microphone_alone_is_granted_on_the_server(microphone_session):
    run = microphone_session.run_test(REQUEST % json.dumps([{"audio": True}]))
    assert run.json()["answers"] == ["granted"]
