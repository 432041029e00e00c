// The page of lpc810-sim serve: draws the board the server runs, the parts of its board file
// beside the chip, and sends it the user's presses, typing and controls over one WebSocket.
'use strict';

// The 8-pin DIP, pin 1 top left, counted down the left side and up the right.
const PACKAGE = [
  [1, 'PIO0_5'], [2, 'PIO0_4'], [3, 'PIO0_3'], [4, 'PIO0_2'],
  [5, 'PIO0_1'], [6, 'VDD'], [7, 'VSS'], [8, 'PIO0_0'],
];
const PINS = 6;
const pinName = n => `PIO0_${n}`;
const $ = selector => document.querySelector(selector);

let socket = null;
let last = null; // the last status from the server
let windowSeconds = 4;
const marks = Array.from({ length: PINS }, () => []); // per pin: [seconds, 0 | 1 | 2 busy]
let pressed = null; // the button held down
let lastWasCr = false;

function send(command) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(command);
}

function buildPackage() {
  const left = $('.package .left'), right = $('.package .right');
  for (const [number, name] of PACKAGE) {
    const pin = document.createElement('div');
    pin.className = 'pin';
    const io = name.startsWith('PIO');
    if (io) {
      pin.dataset.pin = name;
      pin.dataset.level = '1';
    } else {
      pin.classList.add('power');
    }
    pin.innerHTML = '<span class="label"><span class="name"></span><span class="function"></span></span>' +
      '<span class="number"></span><span class="leg"></span>';
    pin.querySelector('.name').textContent = name;
    pin.querySelector('.function').textContent = io ? '' : name === 'VDD' ? '3.3 V' : 'ground';
    pin.querySelector('.number').textContent = number;
    (number <= 4 ? left : right).append(pin);
  }
  // The right side counts upwards: 8 at the top.
  right.append(...[...right.children].reverse());
}

function buildParts() {
  const choice = $('[data-role="led-pin"]');
  const buttons = $('.buttons');
  for (let n = 0; n < PINS; ++n) {
    choice.add(new Option(pinName(n), pinName(n)));
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.role = 'press';
    button.dataset.pin = pinName(n);
    button.textContent = pinName(n);
    button.title = `a push button from ${pinName(n)} to ground`;
    pressable(button, `press ${pinName(n)}`, `release ${pinName(n)}`);
    buttons.append(button);
  }
  window.addEventListener('pointerup', release);
  window.addEventListener('pointercancel', release);
  window.addEventListener('blur', release);
  choice.value = 'PIO0_3';
  $('[data-role="add-led"]').addEventListener('click', () => { addLed(choice.value); saveLeds(); });
  for (const pin of kept(LEDS_KEY, ['PIO0_2'])) addLed(pin);
  const sliderChoice = $('[data-role="slider-pin"]');
  for (let n = 0; n < PINS; ++n) sliderChoice.add(new Option(pinName(n), pinName(n)));
  $('[data-role="add-slider"]').addEventListener('click', () => { addSlider(sliderChoice.value, true); saveSliders(); });
  for (const pin of kept(SLIDERS_KEY, [])) addSlider(pin, true);
}

// The pins kept under `key` when the page was last left, `otherwise` the first time.
function kept(key, otherwise) {
  let saved = null;
  try { saved = JSON.parse(localStorage.getItem(key)); } catch { /* none kept */ }
  return (Array.isArray(saved) ? saved : otherwise).filter(pin => /^PIO0_[0-5]$/.test(pin));
}

// The LEDs and the voltage sources the user added stay as they were when the page comes back.
const LEDS_KEY = 'lpc810-sim.leds', SLIDERS_KEY = 'lpc810-sim.sliders';
function save(key, selector) {
  try {
    localStorage.setItem(key, JSON.stringify([...document.querySelectorAll(selector)].map(e => e.dataset.pin)));
  } catch { /* storage off: the default next time */ }
}
const saveLeds = () => save(LEDS_KEY, '.led[data-role="led"]');
const saveSliders = () => save(SLIDERS_KEY, '.slider[data-added="1"]');

// A button held down by the pointer or the keyboard: `down` goes to the board as it is pressed,
// `up` as it is let go.
function pressable(button, down, up) {
  button.commands = [down, up];
  button.addEventListener('pointerdown', event => { event.preventDefault(); press(button); });
  button.addEventListener('keydown', event => {
    if ((event.key === ' ' || event.key === 'Enter') && !event.repeat) { event.preventDefault(); press(button); }
  });
  button.addEventListener('keyup', event => { if (event.key === ' ' || event.key === 'Enter') release(); });
}

function press(button) {
  if (pressed) release();
  pressed = button;
  button.dataset.pressed = '1';
  send(button.commands[0]);
}

function release() {
  if (!pressed) return;
  send(pressed.commands[1]);
  delete pressed.dataset.pressed;
  pressed = null;
}

function element(tag, className, text = '') {
  const e = document.createElement(tag);
  if (className) e.className = className;
  e.textContent = text;
  return e;
}

const hex2 = n => `0x${n.toString(16).toUpperCase().padStart(2, '0')}`;
const bit = (mask, n) => ((mask >> n) & 1 ? '1' : '0');

// The parts of the board file, each drawn by its type from the states the server sends. Every
// drawer builds the part's body and gives back what draws a new state.
const PART_TYPES = {
  '74hc595': ['74HC595 shift register', shiftRegister],
  pcf8574: ['PCF8574 I/O expander', expander],
  pcf8574a: ['PCF8574A I/O expander', expander],
  lm75: ['LM75 temperature sensor', sensor],
  '24c02': ['24C02 EEPROM', memory(s => (s.writing ? 'in its write cycle: acknowledges no address' : 'idle'))],
  w25q32: ['W25Q32 SPI flash', memory(s => (s.busy ? 'busy: a program or erase runs' : 'idle'))],
};
let partDrawers = []; // in the order of the server's parts

function partLed(part, attribute, value, title) {
  const led = element('span', 'led');
  led.dataset.role = 'part-led';
  led.dataset.part = part.name;
  led.dataset[attribute] = value;
  led.title = title;
  return led;
}

// Eight LEDs from QA..QH to ground.
function shiftRegister(body, part) {
  const row = element('div', 'part-leds');
  const leds = [];
  for (let n = 0; n < 8; ++n) {
    const q = `Q${'ABCDEFGH'[n]}`;
    const cell = element('div', 'led-part');
    const led = partLed(part, 'output', q, `an LED from ${q} to ground: lit while ${q} is high`);
    cell.append(led, element('span', 'which', q));
    row.append(cell);
    leds.push(led);
  }
  const state = element('div', 'part-state');
  state.dataset.role = 'part-state';
  body.append(row, state);
  return s => {
    leds.forEach((led, n) => { led.dataset.lit = bit(s.lit, n); });
    state.textContent = s.enabled ? `latched ${hex2(s.latched)}` : `outputs off (/OE high), latched ${hex2(s.latched)}`;
  };
}

// P0..P7, each with its level, and an LED from VDD or a button to ground where the board has one.
function expander(body, part) {
  const port = element('div', 'port');
  const cells = [];
  for (let n = 0; n < 8; ++n) {
    const pin = `P${n}`;
    const cell = element('div', 'port-pin');
    cell.dataset.role = 'part-pin';
    cell.dataset.part = part.name;
    cell.dataset.pin = pin;
    cell.append(element('span', 'which', pin));
    const led = bit(part.state.leds, n) === '1'
      ? partLed(part, 'pin', pin, `an LED from VDD to ${pin}: lit while ${pin} is low`) : null;
    if (led) cell.append(led);
    if (bit(part.state.buttons, n) === '1') {
      const button = element('button', '', pin);
      button.type = 'button';
      button.dataset.role = 'part-press';
      button.dataset.part = part.name;
      button.dataset.pin = pin;
      button.title = `a push button from ${pin} to ground`;
      pressable(button, `part-press ${part.name} ${pin}`, `part-release ${part.name} ${pin}`);
      cell.append(button);
    }
    port.append(cell);
    cells.push([cell, led]);
  }
  const state = element('div', 'part-state');
  state.dataset.role = 'part-state';
  body.append(port, state);
  return s => {
    cells.forEach(([cell, led], n) => {
      cell.dataset.level = bit(s.levels, n);
      if (led) led.dataset.lit = bit(s.lit, n);
    });
    state.textContent = `pins ${hex2(s.levels)} · /INT ${s.interrupt ? 'low: a pin changed since the last transfer' : 'high'}`;
  };
}

// The board's temperature, what the sensor last converted, and a control to change it.
function sensor(body, part) {
  const reading = element('div', 'temperature');
  reading.dataset.role = 'temperature';
  const state = element('div', 'part-state');
  state.dataset.role = 'part-state';
  const form = element('form', 'set-temperature');
  form.innerHTML = '<input type="number" min="-55" max="125" step="any" data-role="set-temperature" ' +
    'aria-label="the board\'s temperature in °C"><span>°C</span><button type="submit">set</button>';
  const input = form.querySelector('input');
  input.dataset.part = part.name;
  if (part.state.celsius !== null) input.value = part.state.celsius.toFixed(1);
  form.addEventListener('submit', event => {
    event.preventDefault();
    if (input.value !== '') send(`temperature ${part.name} ${input.value}`);
  });
  body.append(reading, state, form);
  return s => {
    reading.textContent = s.celsius === null ? 'not a number' : `${s.celsius.toFixed(2)} °C`;
    state.textContent = `register ${s.converted.toFixed(1)} °C · OS ${s.os ? 'active' : 'inactive'}`;
  };
}

// A memory chip: its state in words.
function memory(describe) {
  return body => {
    const state = element('div', 'part-state');
    state.dataset.role = 'part-state';
    body.append(state);
    return s => { state.textContent = describe(s); };
  };
}

function buildBoardParts(parts) {
  const boxes = $('.part-boxes');
  boxes.textContent = '';
  $('[data-role="board-parts"]').hidden = parts.length === 0;
  partDrawers = parts.map(part => {
    const [title, drawer] = PART_TYPES[part.type] || [part.type, memory(() => '')];
    const box = element('div', 'part-box');
    box.dataset.role = 'part';
    box.dataset.part = part.name;
    box.dataset.type = part.type;
    const head = element('div', 'part-head');
    head.append(element('span', 'part-name', part.name), element('span', 'part-type', title));
    const wiring = Object.entries(part.pins).map(([role, pin]) => `${role} ${pin}`).join(' · ');
    const wires = element('div', 'wiring', wiring || 'not wired to the chip');
    wires.dataset.role = 'wiring';
    const body = element('div', 'part-body');
    box.append(head, wires, body);
    boxes.append(box);
    const draw = drawer(body, part);
    draw(part.state);
    return draw;
  });
}

function showPartStates(states) {
  if (states) states.forEach((s, n) => partDrawers[n]?.(s));
}

function addLed(pin) {
  if (document.querySelector(`.led[data-pin="${pin}"]`)) return;
  const part = document.createElement('div');
  part.className = 'led-part';
  part.innerHTML = '<span class="led" data-role="led"></span><span class="which"></span><button type="button" title="remove">×</button>';
  part.querySelector('.led').dataset.pin = pin;
  part.querySelector('.which').textContent = pin;
  part.querySelector('button').addEventListener('click', () => { part.remove(); saveLeds(); });
  $('.leds').append(part);
  if (last) showPins(last.pins);
}

// A voltage source on `pin`, 0 V to VDD: moving it drives the pin, × lets the pin go. One the
// user did not add comes with the comparator's input function on its pin and goes with it.
function addSlider(pin, added) {
  const existing = document.querySelector(`.slider[data-pin="${pin}"]`);
  if (existing) {
    if (added) existing.dataset.added = '1';
    return;
  }
  const row = element('div', 'slider');
  row.dataset.pin = pin;
  if (added) row.dataset.added = '1';
  row.innerHTML = '<span class="which"></span><input type="range" min="0" step="0.01" value="0" data-role="volts">' +
    '<span class="reading" data-role="reading"></span><button type="button" title="let the pin go">×</button>';
  row.querySelector('.which').textContent = pin;
  const input = row.querySelector('input');
  input.dataset.pin = pin;
  input.max = last ? last.vdd : 3.3;
  input.setAttribute('aria-label', `voltage on ${pin}`);
  input.addEventListener('input', () => send(`volts ${pin} ${input.value}`));
  row.querySelector('button').addEventListener('click', () => {
    send(`release ${pin}`);
    row.remove();
    saveSliders();
  });
  $('[data-role="sliders"]').append(row);
}

function showPins(pins) {
  pins.forEach((p, n) => {
    const element = document.querySelector(`.pin[data-pin="${pinName(n)}"]`);
    element.dataset.level = p.level;
    element.dataset.dir = p.output ? 'out' : 'in';
    element.querySelector('.function').textContent = p.function;
    element.title = `${pinName(n)}: ${p.function}, ${p.output ? 'output' : 'input'}, level ${p.level}`;
    for (const led of document.querySelectorAll(`.led[data-pin="${pinName(n)}"]`)) {
      led.dataset.lit = p.level === '1' ? '1' : '0';
      led.dataset.duty = p.duty.toFixed(2);
      led.style.setProperty('--duty', p.duty);
    }
    const slider = document.querySelector(`.slider[data-pin="${pinName(n)}"]`);
    if (p.function === 'ANALOG' && !slider) addSlider(pinName(n), false);
    else if (slider && p.function !== 'ANALOG' && !slider.dataset.added && !p.analog) slider.remove();
    else if (slider) {
      slider.querySelector('[data-role="reading"]').textContent = `${p.volts.toFixed(2)} V`;
      const input = slider.querySelector('input');
      if (Number(input.max) !== last.vdd) input.max = last.vdd;
    }
    document.querySelector(`[data-role="press"][data-pin="${pinName(n)}"]`).classList.toggle('output', p.output);
  });
}

function formatSeconds(s) {
  if (s >= 1) return `${+s.toPrecision(6)} s`;
  if (s >= 1e-3) return `${+(s * 1e3).toPrecision(6)} ms`;
  return `${+(s * 1e6).toPrecision(6)} µs`;
}

function formatHz(hz) {
  if (hz >= 1e6) return `${(hz / 1e6).toFixed(3)} MHz`;
  if (hz >= 1e3) return `${(hz / 1e3).toFixed(3)} kHz`;
  return `${hz} Hz`;
}

// The pace over the last second, when the host cannot keep up with the speed asked for.
const paces = [];
let paceSpeed = null;
function behind(m) {
  const now = performance.now();
  if (paceSpeed !== m.speed) { paces.length = 0; paceSpeed = m.speed; }
  paces.push([now, m.seconds]);
  while (paces.length > 2 && paces[0][0] < now - 1000) paces.shift();
  const [wall, seconds] = paces[0];
  if (now - wall < 500) return '';
  const pace = (m.seconds - seconds) / ((now - wall) / 1000);
  return pace < 0.8 * m.speed ? `, host: ${pace.toPrecision(2)}×` : '';
}

function showStatus(m) {
  last = m;
  $('[data-role="seconds"]').textContent = `${m.seconds.toFixed(6)} s`;
  $('[data-role="uptime"]').textContent = `${(m.seconds - m.resetAt).toFixed(6)} s`;
  $('[data-role="cycles"]').textContent = m.cycles.toLocaleString('en-US');
  $('[data-role="clock"]').textContent = formatHz(m.hz);
  $('[data-role="mode"]').textContent = m.mode.replaceAll('_', ' ');
  if (m.state !== 'running') paces.length = 0;
  const state = $('[data-role="state"]');
  state.dataset.state = m.state;
  state.textContent = m.state === 'stopped' ? `stopped: ${m.reason}` : m.state === 'running' ? `running at ${m.speed}×${behind(m)}` : m.state;
  $('[data-role="pc"]').textContent = `${m.pc}  ${m.where}`;
  const runPause = $('[data-role="run-pause"]');
  runPause.textContent = m.state === 'running' ? 'Pause' : 'Run';
  runPause.disabled = m.state === 'stopped';
  $('[data-role="step"]').disabled = m.state === 'stopped';
  const speed = $('[data-role="speed"]');
  if (document.activeElement !== speed && Number(speed.value) !== m.speed) {
    if (![...speed.options].some(o => Number(o.value) === m.speed)) speed.add(new Option(`${m.speed}×`, m.speed));
    speed.value = String([...speed.options].find(o => Number(o.value) === m.speed).value);
  }
  showPins(m.pins);
}

// Bytes from the chip as a terminal shows them: CR, LF or CR LF end a line, other control
// characters as their symbols.
function showOutput(bytes) {
  if (!bytes) return;
  let text = '';
  for (const ch of bytes) {
    const code = ch.charCodeAt(0);
    if (ch === '\n') { if (!lastWasCr) text += '\n'; }
    else if (ch === '\r') text += '\n';
    else if (ch === '\t' || (code >= 0x20 && code !== 0x7f)) text += ch;
    else text += String.fromCharCode(code === 0x7f ? 0x2421 : 0x2400 + code);
    lastWasCr = ch === '\r';
  }
  const terminal = $('[data-role="terminal"]');
  const atBottom = terminal.scrollTop + terminal.clientHeight >= terminal.scrollHeight - 4;
  terminal.textContent = (terminal.textContent + text).slice(-65536);
  if (atBottom) terminal.scrollTop = terminal.scrollHeight;
}

function showNotes(notes) {
  const list = $('[data-role="notes"]');
  for (const note of notes) {
    const item = document.createElement('li');
    item.textContent = note;
    list.append(item);
  }
  while (list.children.length > 100) list.firstChild.remove();
}

function addMarks(list) {
  for (const [pin, seconds, state] of list) {
    const own = marks[pin];
    const end = own[own.length - 1];
    if (end && end[0] === seconds) end[1] = state; // a mark that turned busy
    else own.push([seconds, state]);
  }
}

function trimMarks(now) {
  for (const own of marks)
    while (own.length > 1 && own[1][0] <= now - windowSeconds) own.shift();
}

let drawPending = false;
function requestDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; drawWaves(); });
}

function drawWaves() {
  const canvas = $('[data-role="waveform"]');
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
  if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
  const g = canvas.getContext('2d');
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  if (!last) return;
  const now = last.seconds, start = now - windowSeconds;
  const labelWidth = 120, plot = width - labelWidth - 10, top = 8, axis = 20;
  const row = (height - top - axis) / PINS;
  const x = t => labelWidth + ((t - start) / windowSeconds) * plot;
  g.font = '12px ui-monospace, "DejaVu Sans Mono", monospace';
  g.textBaseline = 'middle';
  // Grid lines at 1, 2 or 5 times a power of ten, eight or so across, every other one labelled.
  const magnitude = 10 ** Math.floor(Math.log10(windowSeconds / 8));
  const step = [1, 2, 5, 10].map(f => f * magnitude).find(d => windowSeconds / d <= 10);
  g.strokeStyle = '#2b3035';
  g.fillStyle = '#868e96';
  g.lineWidth = 1;
  const decimals = Math.max(0, -Math.floor(Math.log10(2 * step) + 1e-9));
  for (let k = Math.ceil(start / step); k * step <= now; ++k) {
    const px = Math.round(x(k * step)) + 0.5;
    g.beginPath(); g.moveTo(px, top); g.lineTo(px, height - axis); g.stroke();
    if (k % 2 === 0) g.fillText(`${(k * step).toFixed(decimals)} s`, px - 14, height - axis / 2);
  }
  for (let n = 0; n < PINS; ++n) {
    const high = top + n * row + row * 0.2, low = top + n * row + row * 0.8;
    const pin = last.pins[n];
    g.fillStyle = '#dee2e6';
    g.fillText(pinName(n), 6, (high + low) / 2 - 7);
    g.fillStyle = '#63e6be';
    g.fillText(pin.function, 6, (high + low) / 2 + 8);
    const own = marks[n];
    g.strokeStyle = '#69db7c';
    g.lineWidth = 1.5;
    g.beginPath();
    let y = null;
    for (let i = 0; i < own.length; ++i) {
      const [t, state] = own[i];
      const next = i + 1 < own.length ? own[i + 1][0] : now;
      if (next < start) continue;
      const x0 = x(Math.max(t, start)), x1 = Math.max(x(Math.min(next, now)), x0 + (state === 2 ? 2 : 0));
      if (state === 2) {
        g.fillStyle = '#f08c00';
        g.fillRect(x0, high, x1 - x0, low - high);
        y = null;
        continue;
      }
      const level = state === 1 ? high : low;
      if (y === null) g.moveTo(x0, level); else g.lineTo(x0, level);
      g.lineTo(x1, level);
      y = level;
    }
    g.stroke();
  }
}

function receive(m) {
  if (m.type === 'error') { showNotes([m.text]); return; }
  if (m.type === 'board') {
    paces.length = 0;
    $('#image').textContent = m.image;
    document.title = `${m.image} · LPC810 board`;
    for (const own of marks) own.length = 0;
    $('[data-role="terminal"]').textContent = '';
    $('[data-role="notes"]').textContent = '';
    lastWasCr = false;
    buildBoardParts(m.parts);
  }
  showStatus(m);
  showPartStates(m.partStates);
  if (m.window !== windowSeconds) {
    windowSeconds = m.window;
    $('[data-role="window"]').textContent = formatSeconds(m.window);
  }
  showOutput(m.terminal);
  showNotes(m.notes);
  addMarks(m.marks);
  trimMarks(m.seconds);
  requestDraw();
}

function connect() {
  const link = $('[data-role="connection"]');
  socket = new WebSocket(`ws://${location.host}/ws`);
  socket.onopen = () => { link.dataset.state = 'open'; link.textContent = 'connected'; };
  socket.onmessage = event => receive(JSON.parse(event.data));
  socket.onclose = () => {
    link.dataset.state = 'closed';
    link.textContent = 'disconnected, trying again…';
    setTimeout(connect, 1000);
  };
}

function lineEnding() {
  return $('[data-role="line-ending"]').value.replace('\\r', '\r').replace('\\n', '\n');
}

const ARROWS = { ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D' };

// What a key sends in raw mode, as a terminal program would: Enter the line ending chosen,
// Backspace DEL, Ctrl+letter its control character, the arrows their ANSI sequences; null
// for a key that is the browser's (Ctrl+Shift+V still pastes, and the paste is sent whole).
function keyBytes(event) {
  if (event.altKey || event.metaKey) return null;
  if (event.ctrlKey) {
    return !event.shiftKey && /^[a-z]$/i.test(event.key)
      ? String.fromCharCode(event.key.toUpperCase().charCodeAt(0) - 64) : null;
  }
  switch (event.key) {
    case 'Enter': return lineEnding();
    case 'Backspace': return '\x7f';
    case 'Tab': return '\t';
    case 'Escape': return '\x1b';
  }
  if (ARROWS[event.key]) return ARROWS[event.key];
  return [...event.key].length === 1 ? event.key : null;
}

function buildTerminalInput() {
  const input = $('[data-role="terminal-input"]');
  const raw = $('[data-role="raw"]');
  const sendText = text => { if (text) send(`send ${text}`); };
  raw.addEventListener('change', () => {
    input.placeholder = raw.checked ? 'keys go to the chip as they are typed' : 'type here, Enter sends';
    input.focus();
  });
  input.addEventListener('keydown', event => {
    if (!raw.checked || event.isComposing) return;
    const bytes = keyBytes(event);
    if (bytes === null) return;
    event.preventDefault();
    sendText(bytes);
  });
  // What reaches the field in raw mode by other ways (a paste, an input method) goes out as it is.
  input.addEventListener('paste', event => {
    if (!raw.checked) return;
    event.preventDefault();
    sendText(event.clipboardData.getData('text'));
  });
  input.addEventListener('input', event => {
    if (!raw.checked || event.isComposing) return;
    sendText(input.value);
    input.value = '';
  });
  $('.send').addEventListener('submit', event => {
    event.preventDefault();
    sendText(input.value + lineEnding());
    input.value = '';
  });
}

function buildControls() {
  $('[data-role="run-pause"]').addEventListener('click', () => send(last && last.state === 'running' ? 'pause' : 'run'));
  $('[data-role="step"]').addEventListener('click', () => send('step'));
  $('[data-role="reset"]').addEventListener('click', () => send('reset'));
  $('[data-role="speed"]').addEventListener('change', event => send(`speed ${event.target.value}`));
  $('[data-role="clear"]').addEventListener('click', () => { $('[data-role="terminal"]').textContent = ''; });
  buildTerminalInput();
  window.addEventListener('resize', requestDraw);
}

buildPackage();
buildParts();
buildControls();
connect();
