#!/usr/bin/python3
"""Drives a real headless Chromium for the publishing tests and reports what it saw as JSON.

  browser_check.py [--page INDEX.html --line K [--word ID]] [--decode FILE.mp3:RATE:OUT.f32 ...]
                   [--screenshot INDEX.html:K:OUT.png]

--page loads INDEX.html from file://, clicks line K, follows the recording's currentTime until
the line stops, presses Play and follows the highlight on to the next line, then tries the keys and
the translation switch; with --word it then clicks the word element ID and follows it as the line.
--decode decodes a recording with the browser's own decoder
(decodeAudioData, which skips what the <audio> element skips) at RATE and writes channel 0 as
little-endian float32. Every request the browser made to a network is listed under "network".
"""
import argparse
import base64
import json
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

LOCAL_SCHEMES = ("file:", "data:", "blob:", "chrome:", "chrome-extension:", "devtools:", "about:")


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--user-data-dir=" + profile, "--window-size=1200,800"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def network_requests(driver):
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            url = message["params"]["request"]["url"]
            if not url.startswith(LOCAL_SCHEMES):
                urls.append(url)
    return urls


def state(driver):
    return driver.execute_script(
        "const a = document.getElementById('recording');"
        "const active = document.querySelector('.line.active');"
        "const word = document.querySelector('.word.active');"
        "return [a.currentTime, a.paused, active ? active.id : null, performance.now(), word ? word.id : null];")


def wait_for(driver, condition, timeout):
    end = time.time() + timeout
    while time.time() < end:
        s = state(driver)
        if condition(s):
            return s
        time.sleep(0.005)
    return None


def check_page(driver, index, k):
    driver.get("file://" + index)
    # The recording's length is known once its header is read.
    wait_for(driver, lambda s: driver.execute_script(
        "return document.getElementById('recording').readyState") >= 1, 10)
    line = driver.find_element(By.ID, "l%d" % k)
    begin = float(line.get_attribute("data-begin"))
    end = float(line.get_attribute("data-end"))
    report = {"begin": begin, "end": end}

    # A click plays the line: the time jumps to its start, runs, and stops at its end. The time
    # at the moment the sound starts is taken in the page, free of the driver's delays.
    driver.execute_script(
        "const a = document.getElementById('recording');"
        "a.addEventListener('playing', () => { window.playingAt = window.playingAt || a.currentTime; });")
    # On the line beside its text: a click on the text of a line whose words are timed plays a word.
    ActionChains(driver).move_to_element_with_offset(line, line.size["width"] // 2 - 4, 0).click().perform()
    samples = []
    deadline = time.time() + (end - begin) + 8
    while time.time() < deadline:
        s = state(driver)
        samples.append(s)
        if s[1] and s[0] > begin + 0.1:
            break
        time.sleep(0.005)
    playing = [s for s in samples if not s[1]]
    report["time_at_playing"] = driver.execute_script("return window.playingAt === undefined ? null : window.playingAt")
    report["first_time_polled"] = playing[0][0] if playing else None
    report["highlight_while_playing"] = sorted({s[2] for s in playing if s[2]})
    # The words highlighted in turn while the line plays (on a page with timed words).
    report["words_while_playing"] = []
    for s in playing:
        if s[4] and s[4] not in report["words_while_playing"]:
            report["words_while_playing"].append(s[4])
    report["stopped"] = bool(samples) and samples[-1][1]
    report["stop_time"] = samples[-1][0] if samples else None

    # Play reads on from the current line: the highlight moves from line k to line k + 1.
    driver.find_element(By.ID, "play").click()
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
    body = driver.find_element(By.TAG_NAME, "body")
    body.send_keys(Keys.SPACE)
    paused = wait_for(driver, lambda s: s[1], 2)
    report["space_pauses"] = paused is not None
    body.send_keys(Keys.ARROW_LEFT)
    back = wait_for(driver, lambda s: not s[1] and s[2] == "l%d" % k, 2)
    report["left_plays_line"] = back is not None
    report["left_time"] = back[0] if back else None
    body.send_keys(Keys.SPACE)
    wait_for(driver, lambda s: s[1], 2)

    # The pictures of the current line beside the text; the translation can be hidden.
    report["pictures"] = driver.execute_script(
        "return Array.from(document.querySelectorAll('#pictures img'))"
        ".map(i => [i.getAttribute('src'), i.naturalWidth])")
    toggle = driver.find_elements(By.ID, "translation")
    if toggle:
        shown = "return getComputedStyle(document.querySelector('.translation')).display"
        before = driver.execute_script(shown)
        toggle[0].click()
        report["translation_display"] = [before, driver.execute_script(shown)]
    return report


def check_word(driver, word_id):
    """Clicks a word: the time jumps to its start, the word alone is highlighted, the sound stops
    at its end."""
    word = driver.find_element(By.ID, word_id)
    begin = float(word.get_attribute("data-begin"))
    end = float(word.get_attribute("data-end"))
    driver.execute_script(
        "const a = document.getElementById('recording'); window.playingAt = undefined;"
        "a.addEventListener('playing', () => { window.playingAt = window.playingAt || a.currentTime; });")
    word.click()
    highlighted = set()
    last = None
    deadline = time.time() + (end - begin) + 5
    while time.time() < deadline:
        s = driver.execute_script(
            "const a = document.getElementById('recording');"
            "const w = document.querySelector('.word.active');"
            "return [a.currentTime, a.paused, w ? w.id : null];")
        last = s
        if not s[1]:
            highlighted.add(s[2])
        elif s[0] > begin + 0.02:
            break
        time.sleep(0.005)
    return {"begin": begin, "end": end,
            "time_at_playing": driver.execute_script("return window.playingAt === undefined ? null : window.playingAt"),
            "highlight_while_playing": sorted(h for h in highlighted if h) + (["none"] if None in highlighted else []),
            "stopped": bool(last and last[1]), "stop_time": last[0] if last else None}


DECODE = """
const done = arguments[arguments.length - 1];
const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
new OfflineAudioContext(1, 1, arguments[1]).decodeAudioData(bytes.buffer).then(buffer => {
  const data = new Uint8Array(buffer.getChannelData(0).buffer);
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  done({rate: buffer.sampleRate, length: buffer.length, pcm: btoa(text)});
}).catch(e => done({error: String(e)}));
"""


def decode(driver, mp3, rate, out):
    with open(mp3, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    result = driver.execute_async_script(DECODE, data, rate)
    if "error" in result:
        return result
    with open(out, "wb") as f:
        f.write(base64.b64decode(result.pop("pcm")))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page")
    parser.add_argument("--line", type=int, default=0)
    parser.add_argument("--word")
    parser.add_argument("--decode", action="append", default=[])
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="sorvelle-chromium-")
    driver = None
    report = {}
    try:
        driver = start_browser(profile)
        driver.set_script_timeout(60)
        if args.decode:
            driver.get("about:blank")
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
            driver.get("file://" + index)
            driver.find_element(By.ID, "l" + k).click()
            time.sleep(0.6)
            driver.execute_script("document.getElementById('recording').pause()")
            time.sleep(0.3)
            driver.save_screenshot(out)
        report["network"] = network_requests(driver)
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    json.dump(report, sys.stdout)


if __name__ == "__main__":
    main()
