// Keeps the site for offline use: every file of one version in a cache of
// its own, taken on the first visit and answered from there on. The site
// put this file together (assemble-site.mjs) with VERSION and FILES above.
// A new version installs beside the old one and waits: the browser starts
// it once no page of the old one is open, at the next start.
'use strict';

const CACHE = `ovalis-${VERSION}`;

self.addEventListener('install', (event) => {
    // Fetched afresh, not from the browser's cache: the cache holds one version.
    event.waitUntil(caches.open(CACHE).then((cache) =>
        cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys().then((names) => Promise.all(names
        .filter((name) => name.startsWith('ovalis-') && name !== CACHE)
        .map((name) => caches.delete(name)))));
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
        return;
    event.respondWith(caches.open(CACHE)
        .then((cache) => cache.match(request, { ignoreSearch: true }))
        .then((kept) => kept || fetch(request)));
});
