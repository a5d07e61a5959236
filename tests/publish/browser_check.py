#!/usr/bin/python3
"""Drives a real headless Chromium or Firefox for the publishing tests and reports what it saw as JSON.

  browser_check.py [--browser chromium|firefox] [--page INDEX.html --line K [--word ID]] [--decode FILE.mp3:RATE:OUT.f32 ...]
                   [--screenshot INDEX.html:K:OUT.png]

--page loads INDEX.html from file://, clicks line K, follows the recording's currentTime until
the line stops, presses Play and follows the highlight on to the next line, then tries the keys and
the translation switch; with --word it then clicks the word element ID and follows it as the line.
--decode decodes a recording with the browser's own decoder
(decodeAudioData, which skips what the <audio> element skips) at RATE and writes channel 0 as
little-endian float32. Every request the browser made to a network is listed under "network".
"""
import argparse
import asyncio
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

LOCAL_SCHEMES = ("file:", "data:", "blob:", "chrome:", "chrome-extension:", "devtools:", "about:",
                 "resource:", "moz-extension:")
KEYS = {"space": "\ue00d", "left": "\ue012"}


class Chromium:
    """Chromium through chromedriver (WebDriver), its requests from the performance log."""

    def __init__(self, profile):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--user-data-dir=" + profile, "--window-size=1200,800"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(60)

    def load(self, url):
        self.driver.get(url)

    def js(self, body, *args):
        return self.driver.execute_script(body, *args)

    def js_async(self, body, *args):
        """Runs BODY, which returns a promise, and gives what it resolves to."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "Promise.resolve((function () {" + body + "}).apply(null, Array.from(arguments).slice(0, -1)))"
            ".then(done, e => done({error: String(e)}));", *args)

    def click(self, element_id, beside=False):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        element = self.driver.find_element(By.ID, element_id)
        if beside:
            ActionChains(self.driver).move_to_element_with_offset(
                element, element.size["width"] // 2 - 4, 0).click().perform()
        else:
            element.click()

    def key(self, name):
        from selenium.webdriver.common.by import By
        self.driver.find_element(By.TAG_NAME, "body").send_keys(KEYS[name])

    def screenshot(self, out):
        self.driver.save_screenshot(out)

    def network(self):
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if not url.startswith(LOCAL_SCHEMES):
                    urls.append(url)
        return urls

    def quit(self):
        self.driver.quit()


def remote_value(v):
    """A WebDriver BiDi remote value as the Python value it stands for."""
    kind = v.get("type")
    if kind in ("string", "boolean"):
        return v["value"]
    if kind == "number":
        return {"NaN": float("nan"), "Infinity": float("inf"), "-Infinity": float("-inf"),
                "-0": 0.0}.get(v["value"], v["value"]) if isinstance(v["value"], str) else v["value"]
    if kind in ("null", "undefined"):
        return None
    if kind == "array":
        return [remote_value(x) for x in v["value"]]
    if kind == "object":
        return {k if isinstance(k, str) else remote_value(k): remote_value(x) for k, x in v["value"]}
    return v


class Firefox:
    """Firefox through the WebDriver BiDi server it carries (no geckodriver): real pointer and key
    input, every request of the tab from the network events."""

    def __init__(self, profile):
        import websockets
        import websockets.exceptions
        # No first-run pages, no updates or background traffic, a fixed window.
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in (("browser.shell.checkDefaultBrowser", False),
                                ("browser.startup.homepage_override.mstone", "ignore"),
                                ("app.update.auto", False), ("app.update.enabled", False),
                                ("datareporting.policy.dataSubmissionEnabled", False),
                                ("toolkit.telemetry.enabled", False),
                                ("network.captive-portal-service.enabled", False),
                                ("network.connectivity-service.enabled", False),
                                ("browser.safebrowsing.update.enabled", False)):
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.log = open(os.path.join(profile, "firefox.log"), "w")
        self.process = subprocess.Popen(
            ["/usr/bin/firefox-esr", "--headless", "--no-remote", "--remote-debugging-port=0",
             "--profile", profile, "--width=1200", "--height=800", "about:blank"],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True,
            env=dict(os.environ, HOME=profile, XDG_CACHE_HOME=profile, MOZ_CRASHREPORTER_DISABLE="1"))
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        self.events = []
        self.next_id = 0
        self.ws = None
        try:
            self._connect(profile, websockets)
        except BaseException:
            self.quit()
            raise

    def _connect(self, profile, websockets):
        address = os.path.join(profile, "WebDriverBiDiServer.json")
        deadline = time.time() + 30
        while True:
            try:
                with open(address) as f:
                    server = json.load(f)
                self.ws = self.loop.run_until_complete(websockets.connect(
                    "ws://%s:%d/session" % (server["ws_host"], server["ws_port"]), max_size=None))
                break
            except (OSError, ValueError, KeyError, websockets.exceptions.InvalidHandshake):
                if time.time() > deadline or self.process.poll() is not None:
                    self.log.flush()
                    with open(self.log.name, errors="replace") as log:
                        raise RuntimeError("Firefox's WebDriver BiDi server did not answer:\n" + log.read()[-2000:])
                time.sleep(0.1)
        self.send("session.new", {"capabilities": {}})
        self.context = self.send("browsingContext.getTree", {})["contexts"][0]["context"]
        # The tab's requests only: the browser's own housekeeping is not the page's doing.
        self.send("session.subscribe", {"events": ["network.beforeRequestSent"], "contexts": [self.context]})

    def send(self, method, params):
        return self.loop.run_until_complete(self._send(method, params))

    async def _send(self, method, params):
        self.next_id += 1
        await self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(await self.ws.recv())
            if message.get("type") == "event":
                self.events.append(message)
            elif message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise RuntimeError("%s: %s: %s" % (method, message["error"], message.get("message")))
                return message["result"]

    def load(self, url):
        self.send("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def _call(self, function, args, await_promise):
        result = self.send("script.callFunction", {
            "functionDeclaration": function, "awaitPromise": await_promise,
            "arguments": [{"type": "string", "value": a} if isinstance(a, str) else
                          {"type": "number", "value": a} for a in args],
            "target": {"context": self.context}, "userActivation": False})
        if result["type"] == "exception":
            raise RuntimeError(result["exceptionDetails"]["text"])
        return remote_value(result["result"])

    def js(self, body, *args):
        return self._call("function () {" + body + "}", args, False)

    def js_async(self, body, *args):
        return self._call("function () { return Promise.resolve((function () {" + body + "})"
                          ".apply(null, arguments)).catch(e => ({error: String(e)})); }", args, True)

    def _pointer(self, x, y):
        self.send("input.performActions", {"context": self.context, "actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
                {"type": "pointerMove", "x": x, "y": y, "origin": "viewport"},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})

    def click(self, element_id, beside=False):
        # Where a user would click: the element scrolled into view, at its middle or, beside,
        # at its right end (as the other driver does).
        x, y = self.js("const e = document.getElementById(arguments[0]);"
                       "e.scrollIntoView({block: 'nearest'});"
                       "const r = e.getBoundingClientRect();"
                       "return [Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2)];", element_id)
        if beside:
            x += int(self.js("return document.getElementById(arguments[0]).getBoundingClientRect().width",
                             element_id)) // 2 - 4
        self._pointer(x, y)

    def key(self, name):
        # Keys go to the page itself, not to the button clicked last.
        self.js("if (document.activeElement) document.activeElement.blur();")
        self.send("input.performActions", {"context": self.context, "actions": [{
            "type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": KEYS[name]}, {"type": "keyUp", "value": KEYS[name]}]}]})

    def screenshot(self, out):
        data = self.send("browsingContext.captureScreenshot", {"context": self.context})["data"]
        with open(out, "wb") as f:
            f.write(base64.b64decode(data))

    def network(self):
        self.js("return 0")  # collects the events sent so far
        return [e["params"]["request"]["url"] for e in self.events
                if e["method"] == "network.beforeRequestSent"
                and not e["params"]["request"]["url"].startswith(LOCAL_SCHEMES)]

    def quit(self):
        if self.ws is not None:
            try:
                self.loop.run_until_complete(self._send("browser.close", {}))
            except Exception:
                pass
            tasks = asyncio.all_tasks(self.loop)
            for task in tasks:
                task.cancel()
            self.loop.run_until_complete(asyncio.gather(*tasks, return_exceptions=True))
        else:
            os.killpg(self.process.pid, 15)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
        self.log.close()
        self.loop.close()


def times(driver, element_id):
    return driver.js("const e = document.getElementById(arguments[0]);"
                     "return [parseFloat(e.dataset.begin), parseFloat(e.dataset.end)];", element_id)


def state(driver):
    return driver.js(
        "const a = document.getElementById('recording');"
        "const active = document.querySelector('.line.active');"
        "const word = document.querySelector('.word.active');"
        "return [a.currentTime, a.paused, active ? active.id : null, performance.now(), word ? word.id : null,"
        "        window.pausedAt === undefined ? null : window.pausedAt];")


# Keeps in the page where its sound first starts (playingAt) and where it then first stops
# (pausedAt), at their events; both are cleared for the next click. The listeners are added once
# per page load, so no earlier click's listener answers for this one.
PLAYING_AND_PAUSED = (
    "const a = document.getElementById('recording');"
    "window.playingAt = undefined; window.pausedAt = undefined;"
    "if (!window.stopWatch) {"
    "  window.stopWatch = true;"
    "  a.addEventListener('playing', () => { window.playingAt = window.playingAt ?? a.currentTime; });"
    "  a.addEventListener('pause', () => {"
    "    if (window.playingAt !== undefined) window.pausedAt = window.pausedAt ?? a.currentTime; });"
    "}")


def wait_for(driver, condition, timeout):
    end = time.time() + timeout
    while time.time() < end:
        s = state(driver)
        if condition(s):
            return s
        time.sleep(0.005)
    return None


def check_page(driver, index, k):
    driver.load("file://" + index)
    # The recording's length is known once its header is read.
    wait_for(driver, lambda s: driver.js(
        "return document.getElementById('recording').readyState") >= 1, 10)
    begin, end = times(driver, "l%d" % k)
    report = {"begin": begin, "end": end}

    # A click plays the line: the time jumps to its start, runs, and stops at its end. The times
    # at the moment the sound starts and stops are taken in the page, free of the driver's delays.
    driver.js(PLAYING_AND_PAUSED)
    # On the line beside its text: a click on the text of a line whose words are timed plays a word.
    driver.click("l%d" % k, beside=True)
    samples = []
    deadline = time.time() + (end - begin) + 8
    # Until the page's pause event has come: a starved browser pauses late, and a poll that sees
    # the page paused before its sound flows must not pass for the stop.
    while time.time() < deadline:
        s = state(driver)
        samples.append(s)
        if s[1] and s[5] is not None:
            break
        time.sleep(0.005)
    playing = [s for s in samples if not s[1]]
    report["time_at_playing"] = driver.js("return window.playingAt === undefined ? null : window.playingAt")
    report["first_time_polled"] = playing[0][0] if playing else None
    report["highlight_while_playing"] = sorted({s[2] for s in playing if s[2]})
    # The words highlighted in turn while the line plays (on a page with timed words).
    report["words_while_playing"] = []
    for s in playing:
        if s[4] and s[4] not in report["words_while_playing"]:
            report["words_while_playing"].append(s[4])
    report["stopped"] = bool(samples) and samples[-1][1] and samples[-1][5] is not None
    report["stop_time"] = samples[-1][5] if samples else None

    # Play reads on from the current line: the highlight moves from line k to line k + 1.
    driver.click("play")
    order = []
    reached = None
    deadline = time.time() + (end - begin) + 15
    while time.time() < deadline:
        s = state(driver)
        if s[2] and (not order or order[-1] != s[2]):
            order.append(s[2])
        if s[2] == "l%d" % (k + 1):
            reached = s
            break
        time.sleep(0.01)
    report["highlight_order"] = order
    report["next_line_time"] = reached[0] if reached else None
    driver.key("space")
    paused = wait_for(driver, lambda s: s[1], 2)
    report["space_pauses"] = paused is not None
    # Where the line starts playing again is taken in the page, as for the click: a poll of the
    # driver comes as late as the machine lets it, and the sound has run on meanwhile.
    driver.js("window.playingAt = undefined;")
    driver.key("left")
    back = wait_for(driver, lambda s: not s[1] and s[2] == "l%d" % k, 2)
    report["left_plays_line"] = back is not None
    # The playing event follows the play call once the sound flows: on a loaded machine after the
    # poll above has seen the page playing.
    report["left_time"] = None
    end = time.time() + 2
    while report["left_time"] is None and time.time() < end:
        report["left_time"] = driver.js("return window.playingAt === undefined ? null : window.playingAt")
        if report["left_time"] is None:
            time.sleep(0.02)
    driver.key("space")
    wait_for(driver, lambda s: s[1], 2)

    # The pictures of the current line beside the text; the translation can be hidden.
    report["pictures"] = driver.js(
        "return Array.from(document.querySelectorAll('#pictures img'))"
        ".map(i => [i.getAttribute('src'), i.naturalWidth])")
    if driver.js("return document.getElementById('translation') !== null"):
        shown = "return getComputedStyle(document.querySelector('.translation')).display"
        before = driver.js(shown)
        driver.click("translation")
        report["translation_display"] = [before, driver.js(shown)]
    return report


def check_word(driver, word_id):
    """Clicks a word: the time jumps to its start, the word alone is highlighted, the sound stops
    at its end."""
    begin, end = times(driver, word_id)
    driver.js(PLAYING_AND_PAUSED)
    driver.click(word_id)
    highlighted = set()
    last = None
    deadline = time.time() + (end - begin) + 5
    while time.time() < deadline:
        s = driver.js(
            "const a = document.getElementById('recording');"
            "const w = document.querySelector('.word.active');"
            "return [a.currentTime, a.paused, w ? w.id : null,"
            "        window.pausedAt === undefined ? null : window.pausedAt];")
        last = s
        if not s[1]:
            highlighted.add(s[2])
        elif s[3] is not None:
            break
        time.sleep(0.005)
    return {"begin": begin, "end": end,
            "time_at_playing": driver.js("return window.playingAt === undefined ? null : window.playingAt"),
            "highlight_while_playing": sorted(h for h in highlighted if h) + (["none"] if None in highlighted else []),
            "stopped": bool(last and last[1] and last[3] is not None), "stop_time": last[3] if last else None}


DECODE = """
const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
return new OfflineAudioContext(1, 1, arguments[1]).decodeAudioData(bytes.buffer).then(buffer => {
  const data = new Uint8Array(buffer.getChannelData(0).buffer);
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return {rate: buffer.sampleRate, length: buffer.length, pcm: btoa(text)};
});
"""


def decode(driver, mp3, rate, out):
    with open(mp3, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    result = driver.js_async(DECODE, data, rate)
    if "error" in result:
        return result
    with open(out, "wb") as f:
        f.write(base64.b64decode(result.pop("pcm")))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", choices=("chromium", "firefox"), default="chromium")
    parser.add_argument("--page")
    parser.add_argument("--line", type=int, default=0)
    parser.add_argument("--word")
    parser.add_argument("--decode", action="append", default=[])
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="sorvelle-%s-" % args.browser)
    driver = None
    report = {}
    try:
        driver = (Firefox if args.browser == "firefox" else Chromium)(profile)
        if args.decode:
            driver.load("about:blank")
            report["decode"] = []
            for item in args.decode:
                mp3, rate, out = item.rsplit(":", 2)
                report["decode"].append(decode(driver, mp3, int(rate), out))
        if args.page:
            report["page"] = check_page(driver, args.page, args.line)
            if args.word:
                report["word"] = check_word(driver, args.word)
        if args.screenshot:
            index, k, out = args.screenshot.rsplit(":", 2)
            driver.load("file://" + index)
            driver.click("l" + k)
            time.sleep(0.6)
            driver.js("document.getElementById('recording').pause()")
            time.sleep(0.3)
            driver.screenshot(out)
        report["network"] = driver.network()
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    json.dump(report, sys.stdout)


if __name__ == "__main__":
    main()
