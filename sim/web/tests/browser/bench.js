// Figures for the README: what `lpc810-sim serve` costs the host with a page following it, what
// it sends the page, and how long an echo takes from Enter to the page. The same environment as
// board.test.js.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { chromium } = require(path.join(process.env.LPC810_NODE_MODULES, 'playwright-core'));
const sim = process.env.LPC810_SIM;
const firmware = process.env.LPC810_FIRMWARE_DIR;
const SECONDS = 10;

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  return (Number(fields[11]) + Number(fields[12])) / ticks; // utime, stime
}

async function serve(image) {
  const child = spawn(sim, ['serve', path.join(firmware, image), '--port', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const url = await new Promise(resolve => {
    let stderr = '';
    child.stderr.on('data', chunk => {
      stderr += chunk;
      const found = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(stderr);
      if (found) resolve(found[1]);
    });
  });
  return { child, url };
}

async function main() {
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();
  const browser = await chromium.launch({ executablePath, args: ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'] });
  for (const speed of ['1', '100']) {
    const { child, url } = await serve('section-table.elf');
    const page = await browser.newPage();
    let bytes = 0, messages = 0;
    page.on('websocket', ws => ws.on('framereceived', frame => { bytes += frame.payload.length; ++messages; }));
    await page.goto(url);
    await page.locator('[data-role="connection"][data-state="open"]').waitFor();
    await page.locator('[data-role="speed"]').selectOption(speed);
    await page.waitForTimeout(500);
    const cpu0 = cpuSeconds(child.pid), bytes0 = bytes, messages0 = messages, wall0 = Date.now();
    const sim0 = parseFloat(await page.locator('[data-role="seconds"]').textContent());
    await page.waitForTimeout(SECONDS * 1000);
    const wall = (Date.now() - wall0) / 1000;
    const simulated = parseFloat(await page.locator('[data-role="seconds"]').textContent()) - sim0;
    console.log(`speed ${speed}x: ${(simulated / wall).toFixed(2)} simulated s per s, server CPU ` +
      `${(100 * (cpuSeconds(child.pid) - cpu0) / wall).toFixed(1)} %, to the page ` +
      `${((bytes - bytes0) / wall / 1024).toFixed(1)} KiB/s in ${((messages - messages0) / wall).toFixed(0)} messages/s`);
    await page.close();
    child.kill('SIGTERM');
  }
  // Enter to the echoed line on the page, at real time: the line's own time on the wire (12
  // characters there and back at 115200 baud, about 2 ms) plus the server's and the page's part.
  const { child, url } = await serve('echo.elf');
  const page = await browser.newPage();
  await page.goto(url);
  await page.locator('[data-role="connection"][data-state="open"]').waitFor();
  const input = page.locator('[data-role="terminal-input"]');
  const times = [];
  for (let i = 0; i < 20; ++i) {
    const line = `echo ${String(i).padStart(6, '0')}`;
    const start = Date.now();
    await input.fill(line);
    await input.press('Enter');
    await page.waitForFunction(l => document.querySelector('[data-role="terminal"]').textContent.includes(l + '\n'), line);
    times.push(Date.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(`echo, Enter to the page: median ${times[10]} ms, worst ${times[19]} ms of 20`);
  child.kill('SIGTERM');
  await browser.close();
}

main().catch(error => { console.error(error); process.exit(1); });
