// sw.js -- the service worker that keeps the site for playing offline. On its
// install it stores the whole site in a cache named by the build's version (a
// hash of the files' contents, written in by tools/web/make_site.cmake), then
// takes over at once and drops the caches of earlier builds. It answers the
// page's address with any query (a link to a moment, ?record, ...) with the
// kept page, and each kept file from the cache; anything else (a ?module=
// on the same site, say) goes to the network. A new build is a new sw.js: the
// browser installs it when it next loads the page.
'use strict';

const kVersion = '@INTRO_SITE_VERSION@';
const kCache = 'intro-' + kVersion;
// The page ('./') and the files it loads.
const kFiles = ['./',@INTRO_SITE_FILES@
];

const scope = new URL(self.registration.scope);

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Asked of the server again (no-cache): a copy in the browser's cache
    // from an earlier build is never kept under this version.
    await cache.addAll(kFiles.map((name) => new Request(new URL(name, scope), { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('intro-') && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The page's address: the site's folder or its index.html, with any query.
function isPage(url) {
  return url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html';
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== scope.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const kept = isPage(url) ? await cache.match(scope.href) : await cache.match(request);
    return kept || fetch(request);
  })());
});
