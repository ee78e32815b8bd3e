// site_test.mjs -- the site as something people share and keep, in headless
// chromium, one case per run:
//   face      the page's head: a title and a description that say what it
//             is, the package's icon and the 192 and 512 px ones at their
//             sizes, a theme colour, Open Graph and Twitter card tags with
//             the poster (relative) as the preview, the manifest as chromium
//             reads it (name, icons, fullscreen, landscape)
//   offline   the first load keeps the whole site (every file but the
//             worker) in one cache named by sw.js's version, the browser
//             finds the page installable, and no request of the page or its
//             worker leaves the origin; with the server stopped, a reload
//             with a query (a link to a moment) plays the show, every file
//             from the worker
//   update    a new build (another poster, its sw.js made again by the
//             build's step) replaces the worker at the next load: one cache
//             left, the new version's, and the new poster served from it;
//             the same files give the same version
//   url       tools/web/make_site.cmake puts --site-url's address in front
//             of the preview's image (escaped: the browser's parser reads it
//             back whole) and adds og:url; it and web.sh refuse what is not
//             an http(s) address of a folder
// node site_test.mjs --case NAME --site DIR --tools DIR --source DIR --cmake BIN [--icon FILE]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  caseOptions, check, collectErrors, litShare, namedCase, runCase, serveSite, waitForState,
} from './browser.mjs';

const kSeed = '21:07:45.12';

// A PNG's width and height, from its header.
function pngSize(bytes) {
  check(bytes.length > 24 && bytes.toString('latin1', 1, 4) === 'PNG', 'not a PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// The version sw.js was made with.
function workerVersion(site) {
  const match = /const kVersion = '([0-9a-f]{16})';/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'));
  check(match, 'sw.js has no version');
  return match[1];
}

// The build's last step of the site, run on DIR.
function makeSite(o, dir, siteUrl) {
  const args = [`-DSOURCE=${path.join(o.source, 'web')}`, `-DSITE=${dir}`];
  if (siteUrl !== undefined) args.push(`-DSITE_URL=${siteUrl}`);
  args.push('-P', path.join(o.source, 'tools/web/make_site.cmake'));
  return spawnSync(o.cmake, args, { encoding: 'utf8' });
}

// A copy of the site to change (index.html and sw.js are written anew).
function copySite(site, prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  for (const name of fs.readdirSync(site)) fs.copyFileSync(path.join(site, name), path.join(dir, name));
  return dir;
}

// Every request that reaches the network from the page, its worker or the
// manifest's and icons' loads, as the browser's DevTools interception sees it
// (the browser's own background requests are not the site's and do not show).
async function watchRequests(browser) {
  const urls = [];
  const session = await browser.target().createCDPSession();
  session.on('Fetch.requestPaused', (e) => {
    urls.push(e.request.url);
    session.send('Fetch.continueRequest', { requestId: e.requestId }).catch(() => {});
  });
  await session.send('Fetch.enable', { patterns: [{ urlPattern: '*' }] });
  return urls;
}

// Waits until the page is controlled by the worker; its caches' names.
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 60000, polling: 50 });
  return page.evaluate(() => caches.keys());
}

const cases = {
  async face(o, browser) {
    const { server, url } = await serveSite(o.site);
    try {
      const page = await browser.newPage();
      const errors = collectErrors(page);
      await page.goto(url);
      await waitForState(page, ['waiting', 'playing'], 60000);
      const head = await page.evaluate(() => {
        const meta = {};
        for (const m of document.querySelectorAll('meta[name], meta[property]')) {
          meta[m.getAttribute('name') || m.getAttribute('property')] = m.content;
        }
        const links = [...document.querySelectorAll('link')].map((l) => ({ rel: l.rel, href: l.href, sizes: l.getAttribute('sizes') }));
        return { title: document.title, meta, links };
      });
      check(/demo intro/.test(head.title) && head.title.length <= 70, `title: ${head.title}`);
      const description = head.meta.description || '';
      check(/demo intro/.test(description) && /S3M/.test(description) && description.length >= 50 &&
            description.length <= 300, `description: ${description}`);
      check(/^#[0-9a-f]{6}$/i.test(head.meta['theme-color'] || ''), `theme colour: ${head.meta['theme-color']}`);

      // The icons: the package's own (the build's intro.png) and the app sizes.
      const site = (href) => path.join(o.site, new URL(href).pathname.slice(1));
      const icons = head.links.filter((l) => l.rel === 'icon');
      check(icons.length >= 1 && icons.every((l) => l.sizes), `icons: ${JSON.stringify(icons)}`);
      for (const link of icons.concat(head.links.filter((l) => l.rel === 'apple-touch-icon'))) {
        const [w, h] = pngSize(fs.readFileSync(site(link.href)));
        if (link.sizes) check(link.sizes === `${w}x${h}`, `${link.href} is ${w}x${h}, its link says ${link.sizes}`);
        check(w === h && w >= 180, `${link.href} is ${w}x${h}`);
      }
      if (o.icon) {
        check(icons.some((l) => fs.readFileSync(site(l.href)).equals(fs.readFileSync(o.icon))),
              `no icon link names the package's icon ${o.icon}`);
      }

      // The preview: the poster, relative without a site address.
      const m = head.meta;
      for (const name of ['og:type', 'og:title', 'og:description', 'og:image', 'og:image:alt', 'twitter:card',
                          'twitter:title', 'twitter:description', 'twitter:image']) {
        check(m[name], `no ${name}`);
      }
      check(m['og:image'] === 'poster.png' && m['twitter:image'] === 'poster.png',
            `the preview image is ${m['og:image']} / ${m['twitter:image']}`);
      check(!('og:url' in m), `og:url without a site address: ${m['og:url']}`);
      check(m['twitter:card'] === 'summary_large_image', `twitter:card ${m['twitter:card']}`);
      const poster = fs.readFileSync(path.join(o.site, 'poster.png'));
      const [pw, ph] = pngSize(poster);
      check(`${pw}x${ph}` === `${m['og:image:width']}x${m['og:image:height']}`,
            `the poster is ${pw}x${ph}, og:image says ${m['og:image:width']}x${m['og:image:height']}`);
      const served = await page.evaluate(async () => (await fetch('poster.png')).status);
      check(served === 200, `poster.png: HTTP ${served}`);

      // The manifest, as the browser reads it.
      const session = await page.createCDPSession();
      const got = await session.send('Page.getAppManifest');
      check(got.url && got.errors.length === 0, `manifest ${got.url}: ${JSON.stringify(got.errors)}`);
      const manifest = JSON.parse(got.data);
      check(manifest.name && manifest.short_name, `manifest names: ${manifest.name} / ${manifest.short_name}`);
      check(manifest.display === 'fullscreen' && manifest.orientation === 'landscape',
            `manifest: display ${manifest.display}, orientation ${manifest.orientation}`);
      check(manifest.theme_color === m['theme-color'], `theme colours: ${manifest.theme_color} and ${m['theme-color']}`);
      const sizes = [];
      for (const icon of manifest.icons) {
        const [w, h] = pngSize(fs.readFileSync(path.join(o.site, icon.src)));
        check(icon.sizes === `${w}x${h}` && icon.type === 'image/png', `manifest icon ${JSON.stringify(icon)} is ${w}x${h}`);
        sizes.push(icon.sizes);
      }
      check(sizes.includes('192x192') && sizes.includes('512x512'), `manifest icons: ${sizes}`);
      check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
      await page.close();
      console.log(`face: "${head.title}", icons ${sizes.join(' ')}, preview ${m['og:image']} ${pw}x${ph}`);
    } finally {
      server.close();
    }
  },

  async offline(o, browser) {
    const { server, url } = await serveSite(o.site);
    const origin = new URL(url).origin;
    const requests = await watchRequests(browser);
    const page = await browser.newPage();
    const errors = collectErrors(page);
    const pageRequests = [];
    page.on('request', (r) => pageRequests.push(r.url()));
    await page.goto(url);
    await waitForState(page, ['waiting', 'playing'], 60000);
    const names = await controlled(page);
    const version = workerVersion(o.site);
    check(names.length === 1 && names[0] === `intro-${version}`, `caches ${names}, sw.js has ${version}`);
    const kept = await page.evaluate(async (name) => {
      const cache = await caches.open(name);
      return (await cache.keys()).map((r) => new URL(r.url).pathname);
    }, names[0]);
    const wanted = fs.readdirSync(o.site).filter((n) => n !== 'sw.js' && n !== 'index.html').map((n) => '/' + n);
    wanted.push('/');
    check(JSON.stringify([...kept].sort()) === JSON.stringify(wanted.sort()),
          `the cache keeps ${[...kept].sort()}, the site has ${wanted.sort()}`);

    const session = await page.createCDPSession();
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0, `not installable: ${JSON.stringify(installabilityErrors)}`);

    // Every request stayed on the site; the worker's own (its install asks for
    // every file once more) are among those seen.
    const foreign = requests.concat(pageRequests).filter((u) => !u.startsWith('data:') && !u.startsWith('blob:') &&
                                                                new URL(u).origin !== origin);
    check(foreign.length === 0, `requests that leave ${origin}:\n  ${foreign.join('\n  ')}`);
    const wasm = requests.filter((u) => u === `${origin}/intro.wasm`).length;
    check(wasm >= 2, `intro.wasm was asked for ${wasm} times: the worker's requests are not seen`);

    // The server goes away.
    server.close();
    server.closeAllConnections();
    const gone = await fetch(url).then(() => false, () => true);
    check(gone, 'the server still answers');

    const responses = [];
    page.on('response', (r) => responses.push(r));
    const before = requests.length;
    await page.goto(`${url}?seed=${kSeed}&start-at=tunnel`);
    await waitForState(page, ['playing'], 60000);
    await page.waitForFunction(() => /^scene tunnel$/m.test(introPage.info.text), { timeout: 60000, polling: 20 });
    const frame = () => page.evaluate(() => Number(/^frame (\d+)$/m.exec(introPage.info.text)[1]));
    const first = await frame();
    await page.waitForFunction((f) => Number(/^frame (\d+)$/m.exec(introPage.info.text)[1]) > f + 20,
                               { timeout: 30000, polling: 50 }, first);
    const lit = await litShare(page, await page.screenshot({ type: 'png' }));
    check(lit > 0.05, `the screenshot is black (${(100 * lit).toFixed(2)} % lit)`);
    const fromNetwork = responses.filter((r) => !r.url().startsWith('data:') && !r.url().startsWith('blob:') &&
                                                !r.fromServiceWorker()).map((r) => r.url());
    check(fromNetwork.length === 0, `offline, answered by the network:\n  ${fromNetwork.join('\n  ')}`);
    check(responses.some((r) => r.url().endsWith('/intro.wasm')), 'offline, the page did not load intro.wasm');
    const later = requests.slice(before).filter((u) => new URL(u).origin !== origin);
    check(later.length === 0, `offline, requests that leave ${origin}:\n  ${later.join('\n  ')}`);
    // The failed requests of the stopped server's address (the browser's
    // check for a newer sw.js) are expected; nothing else may fail.
    const other = errors.filter((e) => !e.endsWith(`${origin}/sw.js`) && !/ServiceWorker|sw\.js/.test(e));
    check(other.length === 0, `errors in the browser:\n  ${other.join('\n  ')}`);
    await page.close();
    console.log(`offline: ${kept.length} files kept as intro-${version}; ${requests.length} requests, all to ` +
                `${origin}; with the server gone the tunnel played from frame ${first}`);
  },

  async update(o, browser) {
    const dir = copySite(o.site, 'intro-site-update-');
    try {
      const { server, url } = await serveSite(dir);
      try {
        const page = await browser.newPage();
        const errors = collectErrors(page);
        await page.goto(url);
        const first = await controlled(page);
        const old = workerVersion(dir);
        check(first.join() === `intro-${old}`, `caches ${first}, sw.js has ${old}`);

        // The same files: the same version.
        let made = makeSite(o, dir);
        check(made.status === 0, `make_site.cmake failed: ${made.stderr}`);
        check(workerVersion(dir) === old, `the same files gave version ${workerVersion(dir)}, not ${old}`);
        // A new build: another poster.
        const poster = fs.readFileSync(path.join(dir, 'intro-192.png'));
        fs.writeFileSync(path.join(dir, 'poster.png'), poster);
        made = makeSite(o, dir);
        check(made.status === 0, `make_site.cmake failed: ${made.stderr}`);
        const now = workerVersion(dir);
        check(now !== old, `a new poster left the version at ${old}`);

        // The next load asks for sw.js and installs the new one; a browser
        // may put its check off (or a loaded machine drag it past the wait):
        // a few loads, as a user would reload.
        let replaced = false;
        for (let load = 0; load < 4 && !replaced; ++load) {
          await page.goto(`${url}?seed=${kSeed}`);
          replaced = await page.waitForFunction((name) => caches.keys().then((k) => k.join() === name),
                                                { timeout: 15000, polling: 100 }, `intro-${now}`)
            .then(() => true, () => false);
        }
        check(replaced, `after four loads the caches are ${await page.evaluate(() => caches.keys())}, ` +
                        `not intro-${now} alone`);
        await page.goto(url);
        await controlled(page);
        const got = await page.evaluate(async () => {
          const r = await fetch('poster.png');
          return { bytes: (await r.arrayBuffer()).byteLength, cached: !!(await caches.match('poster.png')) };
        });
        check(got.cached && got.bytes === poster.length,
              `the poster served is ${got.bytes} bytes (cached ${got.cached}), the new one ${poster.length}`);
        check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
        await page.close();
        console.log(`update: intro-${old} replaced by intro-${now}, the new poster served from it`);
      } finally {
        server.close();
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },

  async url(o, browser) {
    // Empty stand-ins for the files the worker keeps: only their hash counts.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-site-url-'));
    try {
      for (const name of fs.readdirSync(o.site)) {
        if (name !== 'index.html' && name !== 'sw.js') fs.writeFileSync(path.join(dir, name), '');
      }
      const page = await browser.newPage();
      const good = [
        ['https://example.org', 'https://example.org/'],
        ['http://localhost:8080/intro/', 'http://localhost:8080/intro/'],
        ['https://example.org/demos/intro', 'https://example.org/demos/intro/'],
        ["https://example.org/a&b/it's(1)/", "https://example.org/a&b/it's(1)/"],
        ['https://[::1]:8443/', 'https://[::1]:8443/'],
      ];
      for (const [given, base] of good) {
        const made = makeSite(o, dir, given);
        check(made.status === 0, `${given}: make_site.cmake failed: ${made.stderr}`);
        const html = fs.readFileSync(path.join(dir, 'index.html'), 'utf8');
        const read = await page.evaluate((text) => {
          const doc = new DOMParser().parseFromString(text, 'text/html');
          const get = (key) => doc.querySelector(`meta[property="${key}"], meta[name="${key}"]`)?.getAttribute('content');
          return { image: get('og:image'), twitter: get('twitter:image'), url: get('og:url'),
                   canonical: doc.querySelector('link[rel=canonical]')?.getAttribute('href'),
                   metas: doc.querySelectorAll('meta').length };
        }, html);
        check(read.image === base + 'poster.png' && read.twitter === base + 'poster.png',
              `${given}: the preview image reads ${read.image} / ${read.twitter}`);
        check(read.url === base && read.canonical === base, `${given}: og:url ${read.url}, canonical ${read.canonical}`);
        // web.sh takes it too: with it, the next option is the one refused.
        const sh = spawnSync(path.join(o.source, 'web.sh'), ['--site-url', given, '--port', 'none'], { encoding: 'utf8' });
        check(sh.status === 2 && /--port/.test(sh.stderr), `web.sh --site-url ${given}: ${sh.status} ${sh.stderr}`);
      }
      const bad = ['ftp://example.org/', 'javascript:alert(1)', 'https://example.org/?a=1', 'https://example.org/#top',
                   'https://example.org/a b/', 'https://example.org/"onload="x', 'https://example.org/<b>',
                   'https://example.org/a;b', 'https://-example.org/', 'example.org', ''];
      for (const given of bad) {
        if (given !== '') {  // for the build's step, no address: relative ones
          const made = makeSite(o, dir, given);
          check(made.status !== 0 && /is not an http:\/\/ or https:\/\/ address/.test(made.stderr.replace(/\s+/g, ' ')),
                `make_site.cmake took ${JSON.stringify(given)}: ${made.status} ${made.stderr}`);
        }
        const sh = spawnSync(path.join(o.source, 'web.sh'), ['--site-url', given], { encoding: 'utf8' });
        check(sh.status === 2 && /--site-url takes/.test(sh.stderr),
              `web.sh took --site-url ${JSON.stringify(given)}: ${sh.status} ${sh.stderr}`);
      }
      await page.close();
      console.log(`url: ${good.length} addresses put whole into the preview, ${bad.length} refused by both`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },
};

const o = caseOptions(process.argv.slice(2), ['case', 'site', 'tools', 'source', 'cmake']);
await runCase(o.case, namedCase('site_test.mjs', cases, o), o, { serve: false });
