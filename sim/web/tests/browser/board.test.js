// lpc810-sim serve in a real browser: Debian's chromium, headless, driven by playwright-core.
// Environment: LPC810_SIM (the command), LPC810_FIRMWARE_DIR (the images), LPC810_NODE_MODULES
// (where npm ci put playwright-core), LPC810_OUT (for the screenshot).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const { chromium } = require(path.join(process.env.LPC810_NODE_MODULES, 'playwright-core'));
const sim = process.env.LPC810_SIM;
const firmware = process.env.LPC810_FIRMWARE_DIR;
const out = process.env.LPC810_OUT;
const examples = path.resolve(__dirname, '../../../../examples');

// Generous bounds for a loaded machine; the issue's own figures are checked where they stand.
const LONG = 20000;

function onPath(name) {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
  } catch {
    return '';
  }
}

// Starts `lpc810-sim serve IMAGE --port 0 ARGS` and finds its URL in the line on stderr.
function serve(image, args = []) {
  const child = spawn(sim, ['serve', path.join(firmware, image), '--port', '0', ...args], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  const url = new Promise((resolve, reject) => {
    child.stderr.on('data', chunk => {
      stderr += chunk;
      const found = /the board is on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(stderr);
      if (found) resolve(found[1]);
    });
    child.on('exit', code => reject(new Error(`lpc810-sim serve ended (${code}): ${stderr}`)));
  });
  const exited = new Promise(resolve => child.on('exit', code => resolve(code)));
  return {
    url,
    stderr: () => stderr,
    // SIGTERM ends it cleanly: exit status 0.
    async stop() {
      child.kill('SIGTERM');
      assert.equal(await exited, 0, stderr);
    },
  };
}

let browser;
before(async () => {
  const executablePath = onPath('chromium') || onPath('chromium-browser');
  assert.ok(executablePath, 'chromium is not on PATH');
  // playwright-core adds --headless, --no-sandbox and a new empty profile of its own.
  browser = await chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});
after(async () => {
  await browser?.close();
});

// The page at `url`, once its WebSocket is open.
async function openBoard(url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 980 } });
  page.setDefaultTimeout(LONG);
  await page.goto(url);
  await page.locator('[data-role="connection"][data-state="open"]').waitFor();
  return page;
}

const terminalText = page => page.locator('[data-role="terminal"]').textContent();
const level = (page, pin) => page.locator(`[data-pin="${pin}"][data-level]`).getAttribute('data-level');
// The ways the chip runs: translated with fast-forward, interpreted, every loop stepped.
const WAYS = [['', []], [', interpreted', ['--no-jit']], [', without fast-forward', ['--no-fast-forward']]];
const greetings = text => text.split('Hello, LPC810!').length - 1;

// Changes of a pin's level as the page shows it, sampled for `ms`.
async function changesOf(page, pin, ms) {
  let changes = 0, previous = await level(page, pin);
  for (const end = Date.now() + ms; Date.now() < end;) {
    await page.waitForTimeout(25);
    const now = await level(page, pin);
    if (now !== previous) ++changes;
    previous = now;
  }
  return changes;
}

test('the reference image: greeting, blinking PIO0_2, the same board after a reload, reset', async () => {
  const server = serve('section-table.elf');
  const page = await openBoard(await server.url);
  const connected = Date.now();
  await page.waitForFunction(() =>
    document.querySelector('[data-role="terminal"]').textContent.includes('Hello, LPC810!'));
  const waited = Date.now() - connected;
  assert.ok(waited <= 2000, `the greeting took ${waited} ms of real time`);

  const pins = await page.locator('[data-pin][data-level]').evaluateAll(elements =>
    elements.map(e => `${e.querySelector('.number').textContent} ${e.dataset.pin} ${e.querySelector('.function').textContent}`));
  assert.deepEqual(pins.sort(), ['1 PIO0_5 RESET', '2 PIO0_4 U0_TXD', '3 PIO0_3 GPIO', '4 PIO0_2 GPIO',
    '5 PIO0_1 GPIO', '8 PIO0_0 U0_RXD']);
  const changes = await changesOf(page, 'PIO0_2', 3000);
  assert.ok(changes >= 2, `PIO0_2 changed ${changes} times in 3 s`);
  const led = page.locator('[data-role="led"][data-pin="PIO0_2"]');
  await page.waitForFunction(() => document.querySelector('.led[data-pin="PIO0_2"]').dataset.lit === '1');
  assert.equal(await level(page, 'PIO0_2'), '1');
  assert.equal(await led.getAttribute('data-lit'), '1');
  await page.screenshot({ path: path.join(out, 'board.png'), fullPage: true });

  // A page that goes away and comes back sees the same board: its output and its time.
  const before = await page.locator('[data-role="seconds"]').textContent();
  await page.reload();
  await page.locator('[data-role="connection"][data-state="open"]').waitFor();
  assert.ok(greetings(await terminalText(page)) >= 1, 'the terminal kept its output');
  const after = await page.locator('[data-role="seconds"]').textContent();
  assert.ok(parseFloat(after) >= parseFloat(before), `time went from ${before} to ${after}`);

  // Reset: time since reset starts again from 0, and the greeting comes again.
  const uptime = async () => parseFloat(await page.locator('[data-role="uptime"]').textContent());
  const seen = greetings(await terminalText(page));
  const up = await uptime();
  await page.locator('[data-role="reset"]').click();
  await page.waitForFunction(u =>
    parseFloat(document.querySelector('[data-role="uptime"]').textContent) < u, up);
  await page.waitForFunction(n =>
    document.querySelector('[data-role="terminal"]').textContent.split('Hello, LPC810!').length - 1 > n, seen);
  await page.close();
  await server.stop();
});

test('the echo example answers what is typed', async () => {
  const server = serve('echo.elf');
  const page = await openBoard(await server.url);
  const input = page.locator('[data-role="terminal-input"]');
  await input.fill('hello from the browser');
  await input.press('Enter');
  await page.waitForFunction(() =>
    document.querySelector('[data-role="terminal"]').textContent.includes('hello from the browser\n'));
  assert.equal(await terminalText(page), 'hello from the browser\n');
  await page.close();
  await server.stop();
});

test('raw mode sends each key as it is typed', async () => {
  const server = serve('echo.elf');
  const page = await browser.newPage();
  page.setDefaultTimeout(LONG);
  const sent = [];
  page.on('websocket', ws => ws.on('framesent', frame => {
    if (frame.payload.startsWith('send ')) sent.push(frame.payload.slice(5));
  }));
  await page.goto(await server.url);
  await page.locator('[data-role="connection"][data-state="open"]').waitFor();
  const input = page.locator('[data-role="terminal-input"]');
  await page.locator('[data-role="raw"]').check();
  await input.press('a');
  await input.press('b');
  assert.deepEqual(sent, ['a', 'b'], 'a message per key, before any Enter');
  assert.equal(await input.inputValue(), '');
  for (const key of ['Backspace', 'Control+c', 'ArrowUp', 'Enter']) await input.press(key);
  assert.deepEqual(sent.slice(2), ['\x7f', '\x03', '\x1b[A', '\n']);
  // The echo gives the line back once its end has come: the chip had each key (the terminal
  // shows control characters as their symbols).
  await page.waitForFunction(() =>
    document.querySelector('[data-role="terminal"]').textContent.includes('\n'));
  assert.equal(await page.locator('[data-role="terminal"]').textContent(), 'ab\u2421\u2403\u241b[A\n');
  // Back to whole lines.
  await page.locator('[data-role="raw"]').uncheck();
  await input.fill('cd');
  await input.press('Enter');
  assert.deepEqual(sent.slice(6), ['cd\n']);
  await page.close();
  await server.stop();
});

test('a press of the button on PIO0_1 reaches the firmware', async () => {
  const server = serve('button.elf');
  const page = await openBoard(await server.url);
  const button = page.locator('[data-role="press"][data-pin="PIO0_1"]');
  await page.waitForFunction(() => document.querySelector('[data-pin="PIO0_2"][data-level]').dataset.level === '0');
  for (const lit of ['1', '0']) {
    await button.click();
    await page.waitForFunction(l =>
      document.querySelector('[data-pin="PIO0_2"][data-level]').dataset.level === l, lit);
  }
  // Released, the pin goes back to its pull-up.
  await page.waitForFunction(() => document.querySelector('[data-pin="PIO0_1"][data-level]').dataset.level === '1');
  await page.close();
  await server.stop();
});

test('a page of another origin cannot open the WebSocket', async () => {
  const server = serve('section-table.elf');
  const board = await server.url;
  // Another site, on another port of this machine.
  const other = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise(resolve => other.listen(0, '127.0.0.1', resolve));
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${other.address().port}/`);
  const outcome = await page.evaluate(url => new Promise(resolve => {
    const socket = new WebSocket(url.replace('http:', 'ws:') + 'ws');
    socket.onopen = () => resolve('open');
    socket.onclose = () => resolve('refused');
  }), board);
  assert.equal(outcome, 'refused');
  await page.close();
  other.close();
  await server.stop();
});

// The PWM and the comparator look the same on the page whichever way the chip runs.
for (const [way, options] of WAYS) {
  test(`pwm-dimmer: the LED on PIO0_2 glows by its duty, through levels between off and full${way}`, async () => {
    const server = serve('pwm-dimmer.elf', options);
    const page = await openBoard(await server.url);
    // Every duty the LED shows over 2.5 s, a breath and a bit.
    const duties = await page.evaluate(ms => new Promise(resolve => {
      const led = document.querySelector('[data-role="led"][data-pin="PIO0_2"]');
      const seen = [];
      const record = () => {
        seen.push([led.dataset.duty, getComputedStyle(led, '::after').opacity]);
      };
      new MutationObserver(record).observe(led, { attributes: true, attributeFilter: ['data-duty'] });
      setTimeout(() => resolve(seen), ms);
    }), 2500);
    const between = new Set(duties.map(([d]) => Number(d)).filter(d => d > 0.02 && d < 0.98));
    assert.ok(between.size >= 10, `duties between off and full: ${[...between]}`);
    for (const [duty, opacity] of duties) {
      assert.ok(Number(duty) >= 0 && Number(duty) <= 1, `duty ${duty}`);
      // The glow drawn is the duty given.
      assert.ok(Math.abs(Number(opacity) - Number(duty)) <= 0.01, `opacity ${opacity} for ${duty}`);
    }
    // Both ends of the breath come by.
    const all = duties.map(([d]) => Number(d));
    assert.ok(Math.min(...all) < 0.1 && Math.max(...all) > 0.9, `from ${Math.min(...all)} to ${Math.max(...all)}`);
    if (!options.length) await page.screenshot({ path: path.join(out, 'pwm-dimmer.png'), fullPage: true });
    await page.close();
    await server.stop();
  });

  test(`threshold: the slider on the comparator input PIO0_0 moved across 1.6 V gives the crossings${way}`, async () => {
    const server = serve('threshold.elf', options);
    const page = await openBoard(await server.url);
    await page.waitForFunction(() =>
      document.querySelector('[data-role="terminal"]').textContent.startsWith('threshold at 15/31 of VDD, input '));
    // The firmware made PIO0_0 the comparator's input: the page gives it a slider to VDD. (The
    // terminal's idle-high line on PIO0_0 reads above until the slider drives the pin.)
    const slider = page.locator('[data-role="volts"][data-pin="PIO0_0"]');
    assert.equal(await slider.getAttribute('max'), '3.3');
    const reading = page.locator('.slider[data-pin="PIO0_0"] [data-role="reading"]');
    for (const [volts, word, count] of [['1.2', 'below', 1], ['2', 'above', 1], ['1.5', 'below', 2]]) {
      await slider.fill(volts);
      // Whole lines: the last one may still be on its way.
      await page.waitForFunction(([w, n]) => (document.querySelector('[data-role="terminal"]').textContent
        .match(new RegExp(`${w} at \\d+\\.\\d{3} s\\n`, 'g')) || []).length === n, [word, count]);
      await page.waitForFunction(([v]) => document.querySelector(
        '.slider[data-pin="PIO0_0"] [data-role="reading"]').textContent === `${Number(v).toFixed(2)} V`, [volts]);
    }
    assert.match(await terminalText(page), /\nbelow at \d+\.\d{3} s\nabove at \d+\.\d{3} s\nbelow at \d+\.\d{3} s\n$/);
    assert.equal(await reading.textContent(), '1.50 V');
    await page.close();
    await server.stop();
  });
}

test('a voltage the user adds on PIO0_3 drives it, stays after a reload, and × lets the pin go', async () => {
  const server = serve('section-table.elf');
  const page = await openBoard(await server.url);
  assert.equal(await page.locator('.slider').count(), 0, 'no comparator input: no slider of its own');
  await page.waitForFunction(() => document.querySelector('[data-pin="PIO0_3"][data-level]').dataset.level === '1');
  await page.locator('[data-role="slider-pin"]').selectOption('PIO0_3');
  await page.locator('[data-role="add-slider"]').click();
  await page.locator('[data-role="volts"][data-pin="PIO0_3"]').fill('0.3');
  await page.waitForFunction(() => document.querySelector('[data-pin="PIO0_3"][data-level]').dataset.level === '0');
  await page.reload();
  await page.locator('[data-role="connection"][data-state="open"]').waitFor();
  const remove = page.locator('.slider[data-pin="PIO0_3"] button');
  await remove.click();
  await page.waitForFunction(() => document.querySelector('[data-pin="PIO0_3"][data-level]').dataset.level === '1');
  assert.equal(await page.locator('.slider').count(), 0);
  await page.close();
  await server.stop();
});

const part = (page, name) => page.locator(`[data-role="part"][data-part="${name}"]`);

// An expander with LEDs on P0 and P1, buttons on P1 and P6, /INT on PIO0_1.
const EXPANDER_BOARD = `pull-ups: [PIO0_1, PIO0_2, PIO0_3]
parts:
  - type: pcf8574
    name: keys
    leds: [P0, P1]
    buttons: [P1, P6]
    pins: {sda: PIO0_2, scl: PIO0_3, int: PIO0_1}
`;

// The parts behave the same whichever way the chip runs.
for (const [way, options] of WAYS) {
  test(`the 74HC595 of spi-leds: its eight LEDs follow the chaser${way}`, async () => {
    const server = serve('spi-leds.elf', ['--board', path.join(examples, 'spi-leds', 'board.yaml'), ...options]);
    const page = await openBoard(await server.url);
    const leds = part(page, 'leds');
    assert.equal(await leds.getAttribute('data-type'), '74hc595');
    assert.equal(await leds.locator('[data-role="wiring"]').textContent(), 'ser PIO0_2 · srclk PIO0_3 · rclk PIO0_1');
    // Every pattern the LEDs show, QA first, as the page changes them.
    const patterns = await page.evaluate(ms => new Promise(resolve => {
      const box = document.querySelector('[data-role="part"][data-part="leds"]');
      const lit = [...box.querySelectorAll('[data-role="part-led"]')];
      const seen = [];
      const record = () => {
        const pattern = lit.map(l => l.dataset.lit).join('');
        if (seen[seen.length - 1] !== pattern) seen.push(pattern);
      };
      record();
      new MutationObserver(record).observe(box, { attributes: true, subtree: true, attributeFilter: ['data-lit'] });
      setTimeout(() => resolve(seen), ms);
    }), 2500);
    assert.deepEqual(await leds.locator('[data-role="part-led"]').evaluateAll(l => l.map(e => e.dataset.output)),
      ['QA', 'QB', 'QC', 'QD', 'QE', 'QF', 'QG', 'QH']);
    // One LED at a time, a step every 100 ms from QA towards QH and round again.
    const lit = patterns.filter(p => p !== '00000000');
    for (const p of lit) assert.equal(p.split('1').length - 1, 1, `the pattern ${p} in ${patterns}`);
    assert.ok(lit.length >= 10, `${lit.length} steps in 2.5 s: ${patterns}`);
    assert.equal(new Set(lit).size, 8, `every LED lit in turn: ${patterns}`);
    for (let i = 1; i < lit.length; ++i) {
      const step = (lit[i].indexOf('1') - lit[i - 1].indexOf('1') + 8) % 8;
      // A host that falls behind may show two steps in one update, never one backwards.
      assert.ok(step >= 1 && step <= 2, `from ${lit[i - 1]} to ${lit[i]}: ${patterns}`);
    }
    await page.close();
    await server.stop();
  });

  test(`the LM75 of i2c-temperature: the temperature set on the page is what the example prints${way}`, async () => {
    const server = serve('i2c-temperature.elf', ['--board', path.join(examples, 'i2c-temperature', 'board.yaml'), ...options]);
    const page = await openBoard(await server.url);
    const sensor = part(page, 'sensor');
    assert.equal(await sensor.getAttribute('data-type'), 'lm75');
    assert.equal(await sensor.locator('[data-role="wiring"]').textContent(), 'sda PIO0_0 · scl PIO0_1');
    await page.waitForFunction(() =>
      /^2\d\.\d C\n/.test(document.querySelector('[data-role="terminal"]').textContent));
    const input = sensor.locator('[data-role="set-temperature"]');
    for (const [celsius, printed] of [['31.5', '31.5 C\n'], ['-2.5', '-2.5 C\n']]) {
      await input.fill(celsius);
      await input.press('Enter');
      await page.waitForFunction(([c]) => document.querySelector(
        '[data-part="sensor"] [data-role="temperature"]').textContent === `${Number(c).toFixed(2)} °C`, [celsius]);
      await page.waitForFunction(p => document.querySelector('[data-role="terminal"]').textContent.endsWith(p), printed);
    }
    assert.match(await terminalText(page), /^(2\d\.\d C\n)+(31\.5 C\n)+(-2\.5 C\n)+$/);
    await page.close();
    await server.stop();
  });

  test(`an expander button pressed on the page is seen on the expander and its /INT pin${way}`, async () => {
    // The echo image leaves PIO0_1..PIO0_3 alone: the expander has them.
    const board = path.join(out, 'expander-board.yaml');
    fs.writeFileSync(board, EXPANDER_BOARD);
    const server = serve('echo.elf', ['--board', board, ...options]);
    const page = await openBoard(await server.url);
    const keys = part(page, 'keys');
    assert.equal(await keys.getAttribute('data-type'), 'pcf8574');
    assert.equal(await keys.locator('[data-role="wiring"]').textContent(), 'sda PIO0_2 · scl PIO0_3 · int PIO0_1');
    assert.deepEqual(await keys.locator('[data-role="part-press"]').evaluateAll(b => b.map(e => e.dataset.pin)), ['P1', 'P6']);
    const pinLevel = pin => keys.locator(`[data-role="part-pin"][data-pin="${pin}"]`).getAttribute('data-level');
    const ledLit = pin => keys.locator(`[data-role="part-led"][data-pin="${pin}"]`).getAttribute('data-lit');
    const waitFor = async (read, value) => {
      for (const end = Date.now() + LONG; (await read()) !== value;) {
        assert.ok(Date.now() < end, `still ${await read()}, not ${value}`);
        await page.waitForTimeout(20);
      }
    };
    assert.equal(await level(page, 'PIO0_1'), '1');
    for (const pin of ['P6', 'P1']) {
      // Held down: the pin reads low, /INT pulls the chip's PIO0_1 low; let go, both come back.
      await keys.locator(`[data-role="part-press"][data-pin="${pin}"]`).hover();
      await page.mouse.down();
      await waitFor(() => pinLevel(pin), '0');
      await waitFor(() => level(page, 'PIO0_1'), '0');
      assert.equal(await ledLit('P1'), pin === 'P1' ? '1' : '0', 'the LED from VDD to P1 is lit while P1 is low');
      assert.equal(await ledLit('P0'), '0');
      await page.mouse.up();
      await waitFor(() => pinLevel(pin), '1');
      await waitFor(() => level(page, 'PIO0_1'), '1');
      assert.equal(await ledLit('P1'), '0');
    }
    if (!options.length) await page.screenshot({ path: path.join(out, 'board-parts.png'), fullPage: true });
    await page.close();
    await server.stop();
  });
}

test('serve --gdb: the page shows the board halted while GDB holds it, and running once it leaves', async () => {
  const server = serve('blink.elf', ['--gdb', '0']);
  const page = await openBoard(await server.url);
  const stateIs = text => page.waitForFunction(t =>
    document.querySelector('[data-role="state"]').textContent.startsWith(t), text);
  await stateIs('paused'); // at its first instruction, for a debugger or the page's Run
  const port = /GDB server on 127\.0\.0\.1:(\d+)/.exec(server.stderr())[1];
  // GDB stops at main and holds the chip there for three seconds, then detaches.
  const gdb = spawn('gdb-multiarch', ['-nx', '-batch', '-ex', `file ${path.join(firmware, 'blink.elf')}`,
    '-ex', `target remote 127.0.0.1:${port}`, '-ex', 'break main', '-ex', 'continue',
    '-ex', 'shell sleep 3', '-ex', 'detach'], { stdio: 'ignore' });
  const detached = new Promise(resolve => gdb.on('exit', resolve));
  await page.waitForFunction(() =>
    document.querySelector('[data-role="state"]').textContent === 'halted' &&
    document.querySelector('[data-role="pc"]').textContent.includes('main'));
  await page.click('[data-role="run-pause"]'); // refused: the debugger holds it
  await page.waitForFunction(() => [...document.querySelectorAll('[data-role="notes"] li')]
    .some(li => li.textContent.includes('the debugger holds the chip')));
  assert.equal(await page.locator('[data-role="state"]').textContent(), 'halted');
  assert.equal(await detached, 0);
  await stateIs('running');
  await page.close();
  await server.stop();
});

test('serve --record keeps what is typed and pressed on the page; run and serve --replay repeat it', async () => {
  const journal = path.join(out, 'page.journal');
  const echo = path.join(firmware, 'echo.elf');
  const server = serve('echo.elf', ['--record', journal]);
  const page = await openBoard(await server.url);
  const input = page.locator('[data-role="terminal-input"]');
  await input.fill('typed on the page');
  await input.press('Enter');
  await page.waitForFunction(() =>
    document.querySelector('[data-role="terminal"]').textContent.includes('typed on the page\n'));
  await page.locator('[data-role="press"][data-pin="PIO0_3"]').click();
  await page.waitForTimeout(300);
  await page.close();
  await server.stop();
  const recorded = fs.readFileSync(journal, 'utf8');
  assert.match(recorded, /^input \d+ \S+ serial 0 typed%20on%20the%20page%0A$/m);
  assert.match(recorded, /^input \d+ \S+ drive 3 0 \S+$/m);
  assert.match(recorded, /^input \d+ \S+ drive 3 z \S+$/m);

  // The same run every way, twice: the echo, and the report's instructions and cycles.
  const replayed = WAYS.flatMap(([, args]) => [1, 2].map(() =>
    execFileSync(sim, ['run', echo, '--replay', journal, '--report', ...args], { stdio: ['ignore', 'pipe', 'ignore'] })
      .toString().replace(/^wall_seconds: .*\n/m, '')));
  assert.ok(replayed[0].startsWith('typed on the page\n'), replayed[0]);
  assert.match(replayed[0], /^exit_reason: end of the journal$/m);
  for (const r of replayed) assert.equal(r, replayed[0]);

  // The page of a replay: the echo comes again, and the page's own input waits for the end.
  const again = serve('echo.elf', ['--replay', journal]);
  const replayPage = await openBoard(await again.url);
  await replayPage.locator('[data-role="terminal-input"]').fill('not now');
  await replayPage.locator('[data-role="terminal-input"]').press('Enter');
  await replayPage.waitForFunction(() => [...document.querySelectorAll('[data-role="notes"] li')]
    .some(li => li.textContent.includes('a recorded run is being replayed')));
  await replayPage.waitForFunction(() =>
    document.querySelector('[data-role="terminal"]').textContent.includes('typed on the page\n'));
  assert.equal(await terminalText(replayPage), 'typed on the page\n');
  await replayPage.close();
  await again.stop();
});
