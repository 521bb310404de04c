"""The installed program finds its files under the prefix and runs as it does in the build tree."""

import subprocess

from harness import BUILD, ROOT


def test_install_and_run(session, tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    desktop = prefix / "share" / "applications" / "app.tarnu.Mail.desktop"
    validate = subprocess.run(["desktop-file-validate", str(desktop)], capture_output=True, text=True)
    assert validate.returncode == 0 and not validate.stdout.strip(), validate.stdout
    text = desktop.read_text()
    assert "Exec=tarnu-mail %U" in text and "MimeType=x-scheme-handler/mailto;" in text
    assert "X-GNOME-UsesNotifications=true" in text
    assert (prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "app.tarnu.Mail.svg").exists()
    assert (prefix / "share" / "tarnu-mail" / "Info.json").exists()

    session.program = prefix / "bin" / "tarnu-mail"
    run = session.run_test("""
      __tarnuReport({type: 'test-log', line: 'bridge works'});
      __tarnuReport({type: 'test-result', ua: navigator.userAgent});
    """)
    assert run.json()["ua"].endswith(" TarnuDesktop/1.0.0 (macOS)")
    assert "bridge works" in run.stderr.splitlines()
