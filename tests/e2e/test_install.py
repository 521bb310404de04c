# SPDX-License-Identifier: GPL-3.0-or-later
"""The installation and the Debian packages: every file the desktop needs, valid as the desktop's
own tools judge it, documented where users look, and a program that runs from where it was
installed."""

import fcntl
import json
import os
import re
import struct
import subprocess
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

from desktop import BUILD, PYTHON, ROOT, subtitle, wait_for

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
# The address the project's website is guessed to have; README says so in one place.
WEBSITE = "https://tarnu.app"


def cache_value(name):
    match = re.search(rf"^{name}:\w+=(.*)$", (BUILD / "CMakeCache.txt").read_text(), re.M)
    return match.group(1)


def expected_files():
    """Every file the installation lays down, relative to the prefix."""
    libdir = cache_value("CMAKE_INSTALL_LIBDIR")
    files = {
        "bin/tarnu-mail",
        f"{libdir}/tarnu-mail/web-process-extensions/libtarnu-bridge.so",
        "share/tarnu-mail/Info.json",
        "share/applications/app.tarnu.Mail.desktop",
        "share/metainfo/app.tarnu.Mail.metainfo.xml",
        "share/dbus-1/services/app.tarnu.Mail.service",
        "share/icons/hicolor/scalable/apps/app.tarnu.Mail.svg",
        "share/icons/hicolor/symbolic/apps/app.tarnu.Mail-symbolic.svg",
        "share/man/man1/tarnu-mail.1.gz",
        "share/doc/tarnu-mail/copyright",
        "share/doc/tarnu-mail/changelog.gz",
    }
    files |= {f"share/icons/hicolor/{n}x{n}/apps/app.tarnu.Mail.png" for n in ICON_SIZES}
    files |= {f"share/locale/{language}/LC_MESSAGES/tarnu-mail.mo" for language in languages()}
    return files


def languages():
    """The languages of po/LINGUAS, which the build translates into."""
    lines = (ROOT / "po" / "LINGUAS").read_text().splitlines()
    return [line.strip() for line in lines if line.strip() and not line.startswith("#")]


def files_under(root):
    return {str(p.relative_to(root)) for p in Path(root).rglob("*") if not p.is_dir()}


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def newest_changelog_entry():
    """The version and the date (YYYY-MM-DD) of debian/changelog's newest entry."""
    fields = {}
    for field in ["Version", "Date"]:
        fields[field] = run(["dpkg-parsechangelog", "--file", str(ROOT / "debian/changelog"),
                             "--show-field", field], check=True).stdout.strip()
    date = run(["date", "--utc", "--date", fields["Date"], "+%Y-%m-%d"], check=True).stdout
    return fields["Version"], date.strip()


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("install") / "prefix"
    installed = run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)])
    assert installed.returncode == 0, installed.stdout + installed.stderr
    return prefix


def test_installation_lays_down_every_desktop_file(prefix):
    assert files_under(prefix) == expected_files()
    assert os.access(prefix / "bin" / "tarnu-mail", os.X_OK)


DESKTOP_ACTIONS = """
import sys
import gi
from gi.repository import Gio
entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
print(entry.get_id() if entry else "unreadable")
for action in entry.list_actions() if entry else []:
    print(action, entry.get_action_name(action), sep="=")
"""


def test_desktop_file_passes_the_validator_and_offers_new_message(prefix):
    desktop = prefix / "share" / "applications" / "app.tarnu.Mail.desktop"
    validate = run(["desktop-file-validate", str(desktop)])
    assert validate.returncode == 0 and not validate.stdout.strip(), validate.stdout
    lines = desktop.read_text().splitlines()
    for line in ["Exec=tarnu-mail %U", "MimeType=x-scheme-handler/mailto;", "Icon=app.tarnu.Mail",
                 "DBusActivatable=true", "X-GNOME-UsesNotifications=true"]:
        assert line in lines
    # The action as a desktop reads it (GIO finds an entry only with its program on the path).
    env = {"PATH": f"{prefix / 'bin'}:{os.environ['PATH']}"}
    read = run([PYTHON, "-c", DESKTOP_ACTIONS, str(desktop)], env=env)
    assert read.stdout.split("\n")[:-1] == ["app.tarnu.Mail.desktop", "new-message=New Message"], \
        read.stdout + read.stderr
    # What a desktop runs when it does not activate the program through D-Bus: an empty mail
    # link, which the program hands to its compose screen.
    action = lines[lines.index("[Desktop Action new-message]"):]
    assert "Exec=tarnu-mail mailto:" in action
    # Every language's texts stand beside the English ones, in the entry and in its action.
    for language in languages():
        for key in ["GenericName", "Comment", "Keywords"]:
            assert any(line.startswith(f"{key}[{language}]=") for line in lines), (key, language)
        assert any(line.startswith(f"Name[{language}]=") for line in action), language
    assert "Comment[de]=E-Mails auf Ihrem Tarnu-Mail-Server lesen und schreiben" in lines
    assert "Name[de]=Neue Nachricht" in action


def appstream_issues(output):
    """The tags of the validator's issues, "P: app.tarnu.Mail:4: TAG …" lines."""
    return re.findall(r"^[EWIP]: [^:]+:(?:\d+:)? ([\w-]+)", output, re.M)


def appstream_version():
    text = run(["appstreamcli", "--version"], check=True).stdout
    return tuple(int(n) for n in re.search(r"(\d+)\.(\d+)", text).groups())


def tolerated_appstream_issues():
    # Reverse-DNS ids keep the case of their parts (org.gnome.Nautilus), and this one is the
    # program's application id on the bus, in the desktop file's name and in every user's
    # mimeapps.list: the validator's pedantic note on capitals cannot be followed.
    tolerated = {"cid-contains-uppercase-letter"}
    # AppStream 1.0 names the developer with <developer id><name>; a validator from before 1.0
    # (Debian 12 has 0.16) does not know the element yet and notes it as unknown.
    if appstream_version() < (1, 0):
        tolerated.add("unknown-tag")
    return tolerated


def test_metadata_passes_the_validator_pedantically(prefix):
    metainfo = prefix / "share" / "metainfo" / "app.tarnu.Mail.metainfo.xml"
    validate = run(["appstreamcli", "validate", "--pedantic", "--no-net", "--explain",
                    str(metainfo)])
    issues = appstream_issues(validate.stdout)
    assert validate.returncode == 0, validate.stdout + validate.stderr
    assert set(issues) <= tolerated_appstream_issues(), validate.stdout
    if "unknown-tag" in issues:
        assert re.findall(r"unknown-tag (\S+)", validate.stdout) == ["developer"], validate.stdout
    # The whole tree as a software centre reads it: the metadata, the desktop file it launches
    # and the icon, all found under the prefix.
    validate = run(["appstreamcli", "validate-tree", "--pedantic", "--no-net", "--explain",
                    str(prefix)])
    assert validate.returncode == 0, validate.stdout + validate.stderr
    assert set(appstream_issues(validate.stdout)) <= tolerated_appstream_issues(), validate.stdout


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", header[16:24])


def test_metadata_names_releases_provides_and_screenshots_that_exist(prefix):
    component = ElementTree.parse(prefix / "share/metainfo/app.tarnu.Mail.metainfo.xml").getroot()
    assert component.find("launchable[@type='desktop-id']").text == "app.tarnu.Mail.desktop"
    assert component.find("developer").get("id") and component.find("developer/name").text
    assert component.find("developer_name") is None
    assert component.find("content_rating").get("type") == "oars-1.1"
    assert {c.get("scheme_preference") for c in component.findall("branding/color")} == {
        "light", "dark"}
    provides = component.find("provides")
    assert [b.text for b in provides.findall("binary")] == ["tarnu-mail"]
    assert [m.text for m in provides.findall("mediatype")] == ["x-scheme-handler/mailto"]

    # The summary and the description in every language of po/LINGUAS; the releases, which come
    # from the changelog, only in English.
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    summaries = {s.get(lang): s.text for s in component.findall("summary")}
    assert set(summaries) == {None, *languages()}, summaries
    assert summaries["de"] == "Der Webclient Ihres Mailservers als Desktop-Programm"
    assert {p.get(lang) for p in component.findall("description/p")} == {None, *languages()}
    assert all(e.get(lang) is None for e in component.find("releases").iter())

    # The newest release is the version built, on the date of its changelog entry.
    newest = component.find("releases/release")
    assert (newest.get("version"), newest.get("date")) == newest_changelog_entry()
    assert newest.get("version") == cache_value("CMAKE_PROJECT_VERSION")
    assert newest.findall("description/ul/li")

    # Each screenshot is a picture kept in docs/, which the website publishes as it is.
    images = component.findall("screenshots/screenshot/image")
    assert len(images) == 2
    for image in images:
        assert image.text.startswith(f"{WEBSITE}/docs/"), image.text
        picture = ROOT / "docs" / image.text.rsplit("/", 1)[1]
        assert png_size(picture) == (int(image.get("width")), int(image.get("height"))), picture
    assert {Path(image.text).name for image in images} == {"screenshot.png", "screenshot-dark.png"}


def test_every_guess_of_the_website_names_the_same_address():
    """The website is a guess (README says so); every place that names it names one address, so
    that a change reaches them all."""
    places = {
        "data/app.tarnu.Mail.metainfo.xml.in": r'<url type="homepage">([^<]+)</url>',
        "debian/control": r"^Homepage: (\S+)$",
        "debian/copyright": r"^Source: (\S+)$",
        "src/main/launch.h": r'kWebsite = "([^"]+)"',
    }
    for path, pattern in places.items():
        assert re.findall(pattern, (ROOT / path).read_text(), re.M) == [WEBSITE], path
    readme = (ROOT / "README.md").read_text()
    assert readme.count("is a guess") == 1 and WEBSITE in readme


def test_png_icons_have_the_size_of_their_folder(prefix):
    for n in ICON_SIZES:
        assert png_size(prefix / f"share/icons/hicolor/{n}x{n}/apps/app.tarnu.Mail.png") == (n, n)


ICON_LOOKUP = """
import sys
import gi
gi.require_version("Gtk", "4.0")
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
theme.set_theme_name("hicolor")
theme.set_search_path([sys.argv[1], "/usr/share/icons"])
for name, size in [("app.tarnu.Mail", 16), ("app.tarnu.Mail", 48), ("app.tarnu.Mail", 128),
                   ("app.tarnu.Mail", 512), ("app.tarnu.Mail-symbolic", 16)]:
    icon = theme.lookup_icon(name, None, size, 1, Gtk.TextDirection.NONE, 0)
    print(icon.get_file().get_path() if icon.get_file() else "missing " + name)
"""


@pytest.mark.parametrize("tree", ["build", "installed"])
def test_gtk_finds_each_icon_size_in_the_tree(prefix, tree):
    """GTK resolves the icon in the build tree's icons/ folder (which the program adds to the
    theme's search path, so the About dialog shows it before installation) and under the
    prefix, at the size asked for."""
    icons = BUILD / "icons" if tree == "build" else prefix / "share" / "icons"
    found = run([PYTHON, "-c", ICON_LOOKUP, str(icons)], env={"PATH": os.environ["PATH"]})
    assert found.returncode == 0, found.stderr
    hicolor = icons / "hicolor"
    assert found.stdout.split() == [
        f"{hicolor}/16x16/apps/app.tarnu.Mail.png", f"{hicolor}/48x48/apps/app.tarnu.Mail.png",
        f"{hicolor}/128x128/apps/app.tarnu.Mail.png", f"{hicolor}/512x512/apps/app.tarnu.Mail.png",
        f"{hicolor}/symbolic/apps/app.tarnu.Mail-symbolic.svg"]


def test_service_file_starts_the_installed_program(prefix):
    service = (prefix / "share/dbus-1/services/app.tarnu.Mail.service").read_text().splitlines()
    assert "[D-BUS Service]" in service and "Name=app.tarnu.Mail" in service
    assert f"Exec={prefix}/bin/tarnu-mail --gapplication-service" in service


def command_line_options():
    """Every option the program's --help-all lists, "-h" and "--help" apart."""
    shown = run([str(BUILD / "tarnu-mail"), "--help-all"], check=True).stdout
    return sorted(set(re.findall(r"^  (?:-\w, )?(--[\w-]+)", shown, re.M)))


def settings_keys():
    """The keys of the settings file, as the settings store names them."""
    source = (ROOT / "src/settings/settings.cpp").read_text()
    return re.findall(r'constexpr const char\* k\w+Key = "(\w+)";', source)


def build_options():
    """The project's own CMake options and cache variables."""
    source = (ROOT / "CMakeLists.txt").read_text()
    found = re.findall(r"^(?:option\((TARNU_\w+)|set\((TARNU_\w+)[^)]*\bCACHE\b)", source, re.M)
    return {option or variable for option, variable in found}


def test_manual_page_renders_and_lists_every_option_and_setting(prefix):
    page = prefix / "share/man/man1/tarnu-mail.1.gz"
    env = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8", "MANWIDTH": "80"}
    shown = run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)], env=env)
    assert shown.returncode == 0 and not shown.stderr.strip(), shown.stderr
    text = shown.stdout
    assert "tarnu-mail - desktop window for a mail server's web client" in text
    assert "--background" in text.split("DESCRIPTION")[0], "the synopsis lacks --background"
    options = command_line_options()
    assert {"--background", "--gapplication-service", "--run-test", "--version"} <= set(options)
    for option in [*options, "-h", "--run-test SCRIPT OUTPUT", "settings.ini"]:
        assert option in text, option
    keys = settings_keys()
    assert {"server", "zoom", "allowed", "background", "autostart", "width"} <= set(keys)
    for key in keys:
        assert re.search(rf"\b{key}\b", text), key
    version, date = newest_changelog_entry()
    assert f"Tarnu Mail {version}" in text and date in text


def test_readme_lists_every_option_setting_and_build_option():
    readme = (ROOT / "README.md").read_text()
    for option in command_line_options():
        assert f"`{option}" in readme, option
    for key in settings_keys():
        assert f"`{key}`" in readme, key
    options = build_options()
    assert {"TARNU_SUPPORT_ADDRESS", "TARNU_HOSTED_SERVER", "TARNU_TESTS"} <= options
    table = readme.split("### Build options", 1)[1].split("\n#", 1)[0]
    for option in options:
        assert f"`{option}`" in table, option


def test_installed_program_runs_a_test_script(session, prefix):
    session.program = prefix / "bin" / "tarnu-mail"
    result = session.run_test("""
      __tarnuReport({type: 'test-log', line: 'bridge works'});
      __tarnuReport({type: 'test-result', ua: navigator.userAgent});
    """)
    assert result.json()["ua"].endswith(" TarnuDesktop/1.0.0 (macOS)")
    assert "bridge works" in result.stderr.splitlines()


def test_flatpak_manifest_asks_for_no_hole_beside_the_portals():
    """Files, D-Bus services and the host reach the sandboxed program only through portals."""
    manifest = json.loads((ROOT / "app.tarnu.Mail.json").read_text())
    assert manifest["id"] == "app.tarnu.Mail" and manifest["command"] == "tarnu-mail"
    allowed = {"--share=network", "--share=ipc", "--socket=wayland", "--socket=fallback-x11",
               "--device=dri", "--socket=pulseaudio"}
    assert set(manifest["finish-args"]) <= allowed, set(manifest["finish-args"]) - allowed
    program = manifest["modules"][-1]
    assert program["name"] == "tarnu-mail" and "-DTARNU_TESTS=OFF" in program["config-opts"]


def bus_call(session, *arguments, check=True):
    return run(["gdbus", "call", "--session", *arguments], env=session.env, check=check).stdout


def program_pid(session):
    """The process that owns the program's name on the session bus, or None."""
    answer = bus_call(session, "--dest", "org.freedesktop.DBus", "--object-path",
                      "/org/freedesktop/DBus", "--method",
                      "org.freedesktop.DBus.GetConnectionUnixProcessID", "app.tarnu.Mail",
                      check=False)
    match = re.search(r"uint32 (\d+)", answer)
    return int(match.group(1)) if match else None


def offer_installed_service(session, prefix):
    """Puts the installed service file on the session's bus, as installing it does on a
    desktop's."""
    service = prefix / "share/dbus-1/services/app.tarnu.Mail.service"
    (session.base / "dbus-services" / service.name).write_text(service.read_text())
    bus_call(session, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.ReloadConfig")


def end_bus_started_program(session):
    # The bus started the program, so the session does not know it: end it here.
    pid = program_pid(session)
    if pid:
        os.kill(pid, 9)


def test_desktop_starts_the_installed_program_by_its_id(session, prefix):
    """With the installed service file on the bus, activating app.tarnu.Mail (what a desktop
    does for a DBusActivatable program) starts the installed program, which opens its window."""
    offer_installed_service(session, prefix)
    assert program_pid(session) is None
    try:
        bus_call(session, "--dest", "app.tarnu.Mail", "--object-path", "/app/tarnu/Mail",
                 "--method", "org.freedesktop.Application.Activate", "{}", "--timeout", "60")
        pid = program_pid(session)
        assert os.readlink(f"/proc/{pid}/exe") == str(prefix / "bin" / "tarnu-mail")
        wait_for(lambda: len(session.window_ids()) == 1, message="the main window")
        bus_call(session, "--dest", "app.tarnu.Mail", "--object-path", "/app/tarnu/Mail",
                 "--method", "org.freedesktop.Application.ActivateAction", "quit", "[]", "{}")
        wait_for(lambda: not os.path.exists(f"/proc/{pid}"), message="the program to quit")
    finally:
        end_bus_started_program(session)


# A desktop's launcher, which stays connected to the bus as a desktop shell does: the bus drops a
# message that waits for the program's start when its sender has gone. It runs until its standard
# input closes.
LAUNCH_ACTION = """
import sys
import gi
from gi.repository import Gio
entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
entry.launch_action(sys.argv[2], None)
print("launched", flush=True)
sys.stdin.read()
"""


@pytest.mark.parametrize("desktop,running", [("dbus", False), ("dbus", True), ("exec", False)])
def test_new_message_action_of_the_desktop_entry_opens_the_compose_screen(
        session, prefix, desktop, running):
    """The launcher's New Message, as GIO carries it out for a desktop: through D-Bus for the
    installed entry (DBusActivatable), or by running the action's Exec line for a desktop that
    does not start programs through D-Bus, here an entry without that line. Either way the
    program, started for it or already running, shows the compose screen in one window."""
    offer_installed_service(session, prefix)
    entry = session.base / "app.tarnu.Mail.desktop"
    text = (prefix / "share/applications/app.tarnu.Mail.desktop").read_text()
    if desktop == "exec":
        text = text.replace("DBusActivatable=true\n", "")
    entry.write_text(text)
    env = dict(session.env, PATH=f"{prefix / 'bin'}:{session.env['PATH']}")
    launcher = None
    try:
        if running:
            bus_call(session, "--dest", "app.tarnu.Mail", "--object-path", "/app/tarnu/Mail",
                     "--method", "org.freedesktop.Application.Activate", "{}", "--timeout", "60")
            wait_for(lambda: subtitle(session) not in (None, ""), 30, message="the inbox")
            assert subtitle(session) != "New message"
        launcher = subprocess.Popen([PYTHON, "-c", LAUNCH_ACTION, str(entry), "new-message"],
                                    env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    text=True)
        assert launcher.stdout.readline() == "launched\n"
        wait_for(lambda: subtitle(session) == "New message", 30, message="the compose screen")
        assert len(session.window_ids()) == 1
        pid = program_pid(session)
        assert os.readlink(f"/proc/{pid}/exe") == str(prefix / "bin" / "tarnu-mail")
    finally:
        if launcher:
            launcher.stdin.close()
            launcher.wait(10)
        end_bus_started_program(session)


# The Debian packages, built from debian/ by dpkg-buildpackage, as make deb builds them.

# What install-deps.sh installs for make deb beside the Build-Depends: build-essential, which
# every Debian build has and no package names, and the checker of the packages.
DEB_TOOLS = {"build-essential", "lintian"}


def build_depends():
    control = (ROOT / "debian/control").read_text()
    field = re.search(r"^Build-Depends:((?:\n .*)+)", control, re.M).group(1)
    names = {re.match(r"[\w.+-]+", item.strip()).group(0)
             for item in field.split(",") if item.strip()}
    # debhelper-compat is the compatibility level that the debhelper package provides.
    return {"debhelper" if name == "debhelper-compat" else name for name in names}


def test_build_depends_are_what_install_deps_installs_for_the_package():
    listed = run([str(ROOT / "scripts/install-deps.sh"), "--list", "deb"], check=True).stdout
    assert set(listed.split()) - DEB_TOOLS == build_depends()
    assert DEB_TOOLS <= set(listed.split())


@pytest.fixture(scope="session")
def debian_packages(tmp_path_factory, worker_id):
    """The source and binary packages of the tree as it is, built once for the whole run: the
    test workers share one build, the first to arrive building it."""
    shared = tmp_path_factory.getbasetemp()
    if worker_id != "master":
        shared = shared.parent
    out = shared / "debian-packages"
    epoch = run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"], check=True).stdout.strip()
    with open(shared / "debian-packages.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        status = out / "status"
        if not status.exists():
            out.mkdir(exist_ok=True)
            with open(out / "build.log", "w") as log:
                built = subprocess.run(
                    [str(ROOT / "scripts/build-deb.sh"), str(out), "--jobs-try=4"],
                    stdout=log, stderr=subprocess.STDOUT, timeout=1200,
                    env=dict(os.environ, SOURCE_DATE_EPOCH=epoch))
            status.write_text(str(built.returncode))
    log = (out / "build.log").read_text()
    assert status.read_text() == "0", log[-5000:]
    version = cache_value("CMAKE_PROJECT_VERSION")
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
    return {"folder": out, "log": log, "epoch": int(epoch),
            "source": out / f"tarnu-mail-{version}",
            "dsc": out / f"tarnu-mail_{version}.dsc",
            "changes": out / f"tarnu-mail_{version}_{arch}.changes",
            "deb": out / f"tarnu-mail_{version}_{arch}.deb"}


def test_debian_packages_are_lintian_clean(debian_packages):
    """lintian, on the .changes, checks it, the source package it names (.dsc) and the binary
    packages: no error and no warning."""
    changes = debian_packages["changes"].read_text()
    for kind in ["dsc", "deb"]:
        assert f" {debian_packages[kind].name}\n" in changes, kind
    checked = run(["lintian", "--info", "--fail-on", "error,warning",
                   str(debian_packages["changes"])])
    found = [line for line in checked.stdout.splitlines() if re.match(r"[EW]: ", line)]
    assert checked.returncode == 0 and not found, checked.stdout + checked.stderr
    # The unit tests ran in the build (dh_auto_test), and passed.
    assert re.search(r"^100% tests passed, 0 tests failed out of [1-9]", debian_packages["log"],
                     re.M), "dh_auto_test ran no unit test"


def elf_sections(path):
    return run(["readelf", "--section-headers", "--wide", str(path)], check=True).stdout


def test_debian_package_holds_the_installation_stripped(debian_packages, prefix, tmp_path):
    deb = debian_packages["deb"]
    listing = run(["dpkg", "-c", str(deb)], check=True).stdout.splitlines()
    packaged = {line.split()[-1].removeprefix("./usr/") for line in listing
                if not line.startswith("d")}
    multiarch = run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True).stdout.strip()
    installed = {re.sub(r"^lib/", f"lib/{multiarch}/", f) for f in files_under(prefix)}
    assert packaged == installed

    depends = run(["dpkg-deb", "--field", str(deb), "Depends"], check=True).stdout
    for library in ["libgtk-4-1", "libwebkitgtk-6.0-4", "libglib2.0-0"]:
        assert re.search(rf"(^|, ){re.escape(library)}( |,|$)", depends.strip()), depends

    unpacked = tmp_path / "unpacked"
    run(["dpkg-deb", "--extract", str(deb), str(unpacked)], check=True)
    for binary in ["usr/bin/tarnu-mail",
                   f"usr/lib/{multiarch}/tarnu-mail/web-process-extensions/libtarnu-bridge.so"]:
        sections = elf_sections(unpacked / binary)
        assert ".symtab" not in sections and ".debug_info" not in sections, binary
    service = (unpacked / "usr/share/dbus-1/services/app.tarnu.Mail.service").read_text()
    assert "Exec=/usr/bin/tarnu-mail --gapplication-service" in service.splitlines()


def readable_bytes(path, scratch):
    """A file's bytes with what is compressed inside it uncompressed: a gzip file's content, an
    ELF file's debugging sections."""
    data = path.read_bytes()
    if data.startswith(b"\x1f\x8b"):
        return subprocess.run(["gzip", "-dc"], input=data, capture_output=True,
                              check=True).stdout
    if data.startswith(b"\x7fELF"):
        plain = scratch / "plain.elf"
        subprocess.run(["objcopy", "--decompress-debug-sections", str(path), str(plain)],
                       check=True)
        return plain.read_bytes()
    return data


def test_debian_packages_hold_no_build_path_and_no_build_time(debian_packages, tmp_path):
    """What would make two builds of one commit differ: the folder it was built in, and the
    time it was built at. Every file's time is the last commit's (SOURCE_DATE_EPOCH), and no
    file, debugging symbols included, names the build folder. make check-reproducible builds
    twice and compares the packages whole."""
    build_folder = str(debian_packages["source"]).encode()
    debs = sorted(debian_packages["folder"].glob("*.deb"))
    assert len(debs) == 2, debs  # the program's package and its debugging symbols
    for deb in debs:
        contents = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], capture_output=True,
                                  check=True).stdout
        listing = subprocess.run(["tar", "--list", "--verbose", "--numeric-owner",
                                  "--full-time", "--utc"], input=contents, capture_output=True,
                                 check=True).stdout.decode().splitlines()
        times = {" ".join(line.split()[3:5]) for line in listing}
        expected = run(["date", "--utc", "--date", f"@{debian_packages['epoch']}",
                        "+%Y-%m-%d %H:%M:%S"], check=True).stdout.strip()
        assert times == {expected}, (deb.name, times)
        unpacked = tmp_path / deb.name
        run(["dpkg-deb", "--extract", str(deb), str(unpacked)], check=True)
        for path in unpacked.rglob("*"):
            if path.is_file():
                assert build_folder not in readable_bytes(path, tmp_path), path
