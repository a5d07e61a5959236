// Read-along: a click on a line plays it and stops at its end; "Play" reads on from the current
// line, highlighting the line being spoken; the current line's pictures are shown beside the
// text. Keys: space plays or pauses, left and right go to the previous or next line, r repeats
// the line. Times come from each line's data-begin and data-end, in seconds of the recording.
// A line whose words are timed holds them as .word elements with times of their own: the word
// being spoken is highlighted inside its line, and a click on one plays that word alone.
(function () {
  'use strict';

  var audio = document.getElementById('recording');
  var playButton = document.getElementById('play');
  var translation = document.getElementById('translation');
  var pictures = document.getElementById('pictures');
  var lines = Array.prototype.slice.call(document.querySelectorAll('.line'));
  var spoken = lines.filter(function (line) { return line.hasAttribute('data-begin'); });
  var current = null;   // the current line
  var currentWord = null;  // the word being spoken in it, when its words are timed
  var wordOnly = false;    // one word is playing: it stays highlighted until it ends
  var stopAt = null;    // seconds where the sound stops (one line), or null while reading on
  var timer = 0;

  function begin(line) { return parseFloat(line.getAttribute('data-begin')); }
  function end(line) { return parseFloat(line.getAttribute('data-end')); }

  function showPictures(line) {
    var sources = (line.getAttribute('data-pictures') || '').split(' ').filter(Boolean);
    pictures.textContent = '';
    sources.forEach(function (source) {
      var img = document.createElement('img');
      img.src = source;
      img.alt = line.textContent;
      pictures.appendChild(img);
    });
    pictures.classList.toggle('empty', sources.length === 0);
  }

  function setWord(word) {
    if (word === currentWord) return;
    if (currentWord) currentWord.classList.remove('active');
    currentWord = word;
    if (word) word.classList.add('active');
  }

  // The timed word of the current line that holds time t; null in a pause between words.
  function wordAt(t) {
    if (!current) return null;
    var words = current.querySelectorAll('.word[data-begin]');
    for (var i = 0; i < words.length; ++i) {
      if (t >= begin(words[i]) && t < end(words[i])) return words[i];
    }
    return null;
  }

  function setCurrent(line) {
    if (line === current) return;
    setWord(null);
    if (current) {
      current.classList.remove('active');
      current.removeAttribute('aria-current');
    }
    current = line;
    if (!line) return;
    line.classList.add('active');
    line.setAttribute('aria-current', 'true');
    showPictures(line);
    line.scrollIntoView({ block: 'nearest' });
  }

  function startSound() {
    var started = audio.play();
    if (started && started.catch) started.catch(function () {});
    watch();
  }

  // One line, from its start to its end.
  function playLine(line) {
    wordOnly = false;
    setCurrent(line);
    if (!line || !line.hasAttribute('data-begin')) {
      audio.pause();
      return;
    }
    stopAt = end(line);
    audio.currentTime = begin(line);
    startSound();
  }

  // One word of a line, from its start to its end.
  function playWord(word) {
    setCurrent(word.closest('.line'));
    setWord(word);
    wordOnly = true;
    stopAt = end(word);
    audio.currentTime = begin(word);
    startSound();
  }

  // From the current line on (from where it was paused inside it), to the end of the last line.
  function readOn(line) {
    line = line || (current && current.hasAttribute('data-begin') ? current : spoken[0]);
    if (!line) return;
    var t = audio.currentTime;
    var inside = line === current && t >= begin(line) && t < end(line) - 0.05;
    setCurrent(line);
    wordOnly = false;
    stopAt = null;
    if (!inside) audio.currentTime = begin(line);
    startSound();
  }

  // The spoken line that holds time t: the current one while it does, otherwise the first after
  // it in the text, then any; null in a pause between lines.
  function lineAt(t) {
    if (current && current.hasAttribute('data-begin') && t >= begin(current) && t < end(current)) return current;
    var from = Math.max(0, spoken.indexOf(current));
    for (var i = 0; i < spoken.length; ++i) {
      var line = spoken[(from + i) % spoken.length];
      if (t >= begin(line) && t < end(line)) return line;
    }
    return null;
  }

  function lastEnd() {
    var last = 0;
    spoken.forEach(function (line) { last = Math.max(last, end(line)); });
    return last;
  }

  // Follows the sound: the stop at a line's end, or the line being spoken while reading on.
  function tick() {
    timer = 0;
    if (audio.paused) return;
    var t = audio.currentTime;
    if (stopAt !== null) {
      if (t >= stopAt - 0.002) {
        audio.pause();
        stopAt = null;
        return;
      }
    } else {
      var line = lineAt(t);
      if (line) setCurrent(line);
      if (t >= lastEnd()) {
        audio.pause();
        return;
      }
    }
    if (!wordOnly) setWord(wordAt(t));
    watch();
  }

  // The next look comes when the line should end, and at least every 20 ms.
  function watch() {
    if (timer) return;
    var wait = 20;
    if (stopAt !== null) {
      var rate = audio.playbackRate || 1;
      wait = Math.max(0, Math.min(wait, (stopAt - audio.currentTime) * 1000 / rate));
    }
    timer = setTimeout(tick, wait);
  }

  function step(by) {
    var at = spoken.indexOf(current);
    var next = spoken[at < 0 ? (by > 0 ? 0 : spoken.length - 1) : Math.min(spoken.length - 1, Math.max(0, at + by))];
    if (!next) return;
    if (!audio.paused && stopAt === null) readOn(next);
    else playLine(next);
  }

  function togglePlay() {
    if (audio.paused) readOn(null);
    else audio.pause();
  }

  document.getElementById('text').addEventListener('click', function (event) {
    if (!event.target.closest) return;
    var word = event.target.closest('.word[data-begin]');
    var line = event.target.closest('.line');
    if (word) playWord(word);
    else if (line) playLine(line);
  });
  if (playButton) {
    playButton.addEventListener('click', togglePlay);
    audio.addEventListener('play', function () { playButton.textContent = 'Pause'; });
    audio.addEventListener('pause', function () { playButton.textContent = 'Play'; });
  }
  audio.addEventListener('timeupdate', function () { if (!timer) tick(); });
  if (translation) {
    translation.addEventListener('change', function () {
      document.body.classList.toggle('hide-translation', !translation.checked);
    });
  }
  document.addEventListener('keydown', function (event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    var tag = event.target.tagName;
    if (tag === 'INPUT' || tag === 'BUTTON' || tag === 'TEXTAREA' || tag === 'SELECT') return;
    if (event.key === ' ' || event.key === 'Spacebar') togglePlay();
    else if (event.key === 'ArrowLeft') step(-1);
    else if (event.key === 'ArrowRight') step(1);
    else if (event.key === 'r' || event.key === 'R') playLine(current || spoken[0]);
    else return;
    event.preventDefault();
  });
})();
