/*
 * app.js: the map page. It draws the map the server has open, layer by layer,
 * and follows the server's state through its event stream: the objects the
 * database shows, the selection, the sharing menu, the alerts, the threat
 * zone and the view. The user's acts go back as requests to the API.
 */
(function () {
  'use strict';

  /* Layer colours: none near the orange of shown objects or the blue of the selection. */
  const PALETTE = ['#4c6ef5', '#2b8a3e', '#a61e4d', '#0b7285', '#5f3dc4', '#862e9c',
    '#5c940d', '#c2255c', '#087f5b', '#495057', '#b08900', '#3b5bdb'];
  const SHOWN = '#e8590c';
  const SELECTED = '#1864ab';
  const LIST_LIMIT = 200;

  const $ = (id) => document.getElementById(id);

  const map = L.map('map', { preferCanvas: true, zoomSnap: 0.25, attributionControl: false,
    worldCopyJump: true }).setView([20, 0], 2);
  const renderer = L.canvas({ padding: 0.3, tolerance: 4 });
  L.control.scale({ imperial: false, maxWidth: 160 }).addTo(map);
  map.createPane('graticule').style.zIndex = 250;
  map.createPane('zone').style.zIndex = 450;

  /* ---- what the page has drawn ---- */
  const drawn = {
    mapRevision: -1,
    layers: new Map(),     /* layer name -> {group, color, count, visible} */
    byId: new Map(),       /* object ID -> {path, feature, layer} */
    shown: new Set(),
    selected: new Set(),
    zone: null,
    zoneText: '',
    viewKey: '',
    frontRevision: null,
    state: null,
    revision: -1,
    loading: null,
  };

  /* ---- the graticule: lines every so many degrees, fit to the zoom ---- */
  const graticule = L.layerGroup().addTo(map);
  function drawGraticule() {
    graticule.clearLayers();
    const b = map.getBounds();
    const span = Math.max(b.getEast() - b.getWest(), b.getNorth() - b.getSouth());
    const steps = [30, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001];
    let step = steps[0];
    for (const s of steps) { if (span / s <= 12) step = s; else break; }
    const style = { pane: 'graticule', color: '#b9c2b3', weight: 1, interactive: false, renderer };
    const west = Math.max(-180, Math.floor(b.getWest() / step) * step);
    const east = Math.min(180, Math.ceil(b.getEast() / step) * step);
    const south = Math.max(-90, Math.floor(b.getSouth() / step) * step);
    const north = Math.min(90, Math.ceil(b.getNorth() / step) * step);
    const digits = step >= 1 ? 0 : Math.ceil(-Math.log10(step));
    for (let x = west; x <= east + 1e-9; x += step)
      L.polyline([[south, x], [north, x]], style).addTo(graticule);
    for (let y = south; y <= north + 1e-9; y += step)
      L.polyline([[y, west], [y, east]], style).addTo(graticule);
    for (let x = west; x <= east + 1e-9; x += step) {
      L.marker([b.getSouth(), x], { pane: 'graticule', interactive: false, icon: L.divIcon({
        className: 'graticule-label', html: x.toFixed(digits) + '°', iconSize: null,
        iconAnchor: [-3, 14] }) }).addTo(graticule);
    }
    for (let y = south; y <= north + 1e-9; y += step) {
      L.marker([y, b.getWest()], { pane: 'graticule', interactive: false, icon: L.divIcon({
        className: 'graticule-label', html: y.toFixed(digits) + '°', iconSize: null,
        iconAnchor: [-3, 12] }) }).addTo(graticule);
    }
  }
  map.on('moveend', drawGraticule);
  drawGraticule();

  /* ---- the pointer's coordinates ---- */
  const Coords = L.Control.extend({
    options: { position: 'bottomright' },
    onAdd() { this._div = L.DomUtil.create('div', 'coords'); this._div.textContent = '—'; return this._div; },
  });
  const coords = new Coords().addTo(map);
  function formatLatLng(ll) {
    const lat = Math.abs(ll.lat).toFixed(5) + '° ' + (ll.lat >= 0 ? 'N' : 'S');
    const lng = Math.abs(ll.lng).toFixed(5) + '° ' + (ll.lng >= 0 ? 'E' : 'W');
    return lat + '  ' + lng;
  }
  map.on('mousemove', (e) => { coords._div.textContent = formatLatLng(e.latlng.wrap()); });
  map.on('mouseout', () => { coords._div.textContent = '—'; });

  /* ---- talking to the server ---- */
  function toast(text, error) {
    const t = $('toast');
    t.textContent = text;
    t.className = error ? 'error' : '';
    t.hidden = false;
    clearTimeout(toast.timer);
    toast.timer = setTimeout(() => { t.hidden = true; }, error ? 5000 : 2500);
  }

  async function post(path, body) {
    try {
      const res = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body), credentials: 'same-origin' });
      const data = await res.json().catch(() => ({}));
      if (!res.ok) toast(data.error || ('the server answered ' + res.status), true);
      return res.ok ? data : null;
    } catch (err) {
      toast('the map server cannot be reached', true);
      return null;
    }
  }

  /* ---- styles ---- */
  function styleOf(entry) {
    const id = entry.id;
    const color = drawn.layers.get(entry.layer).color;
    const shown = id !== undefined && drawn.shown.has(id);
    const selected = id !== undefined && drawn.selected.has(id);
    const point = entry.point;
    let s = { color, weight: point ? 1.5 : 2, opacity: 0.9, fillColor: color, fillOpacity: point ? 0.8 : 0.25 };
    if (shown) s = { color: SHOWN, weight: point ? 2.5 : 4, opacity: 1, fillColor: SHOWN, fillOpacity: point ? 0.95 : 0.45 };
    if (selected) s = Object.assign(s, { color: SELECTED, weight: point ? 3 : 5, opacity: 1, dashArray: null });
    if (point) s.radius = selected || shown ? 8 : 5;
    return s;
  }
  function restyle(ids) {
    for (const id of ids) {
      const entry = drawn.byId.get(id);
      if (entry) {
        entry.path.setStyle(styleOf(entry));
        if (entry.point) entry.path.setRadius(styleOf(entry).radius);
        if (drawn.shown.has(id) || drawn.selected.has(id)) entry.path.bringToFront();
      }
    }
  }

  /* ---- the map ---- */
  function tooltipOf(entry) {
    const p = entry.feature.properties || {};
    const name = p.name ? String(p.name) : '(no name)';
    const bits = [escapeHtml(name), '<small>' + escapeHtml(entry.layer) + (p.id ? ' · ' + escapeHtml(String(p.id)) : '') + '</small>'];
    return bits.join('<br>');
  }
  function escapeHtml(s) {
    return s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
  }

  function clearMap() {
    for (const l of drawn.layers.values()) map.removeLayer(l.group);
    drawn.layers.clear();
    drawn.byId.clear();
  }

  async function loadMap(revision) {
    const started = performance.now();
    let data = null;
    try {
      const res = await fetch('api/map', { credentials: 'same-origin' });
      if (res.ok) data = await res.json();
    } catch (err) {
      toast('the map cannot be read: ' + err.message, true);
    }
    if (revision !== drawn.pendingMapRevision) return; /* a newer map came meanwhile */
    clearMap();
    drawn.mapRevision = revision;
    if (!data || !Array.isArray(data.features)) { renderLegend(); return; }
    const byLayer = new Map();
    for (const f of data.features) {
      const p = (f && f.properties) || {};
      const layer = p.layer ? String(p.layer) : '(no layer)';
      if (!byLayer.has(layer)) byLayer.set(layer, []);
      byLayer.get(layer).push(f);
    }
    let i = 0;
    for (const [name, features] of byLayer) {
      const color = PALETTE[i++ % PALETTE.length];
      const info = { color, count: features.length, visible: true, group: null };
      drawn.layers.set(name, info);
      info.group = L.geoJSON(features, {
        renderer,
        style: (f) => styleOf({ id: idOf(f), layer: name, point: false }),
        pointToLayer: (f, ll) => L.circleMarker(ll, Object.assign({ renderer }, styleOf({ id: idOf(f), layer: name, point: true }))),
        onEachFeature: (f, path) => {
          const id = idOf(f);
          const entry = { id, feature: f, layer: name, path, point: path instanceof L.CircleMarker };
          if (id !== undefined && !drawn.byId.has(id)) drawn.byId.set(id, entry);
          path.bindTooltip(() => tooltipOf(entry), { sticky: true, direction: 'top', offset: [0, -6] });
          path.on('click', (e) => { L.DomEvent.stop(e); pick(entry, e.originalEvent.shiftKey); });
          f.geometry = null; /* drawn now: the layer keeps its own points */
        },
      }).addTo(map);
    }
    /* Areas at the bottom, points on top, so that every object can be clicked. */
    for (const info of drawn.layers.values()) {
      const kind = info.group.getLayers().reduce((k, l) =>
        Math.max(k, l instanceof L.CircleMarker ? 2 : l instanceof L.Polygon ? 0 : 1), 0);
      if (kind === 2) info.group.bringToFront(); else if (kind === 0) info.group.bringToBack();
    }
    renderLegend();
    restyle(drawn.byId.keys());
    const st = drawn.state;
    if (st) renderLists(st); /* the names of the selected objects are known now */
    if (st && !st.view) {
      const b = L.featureGroup([...drawn.layers.values()].map((l) => l.group)).getBounds();
      if (b.isValid()) map.fitBounds(b, { padding: [20, 20] });
    }
    drawn.mapLoadMs = performance.now() - started;
    afterPaint(() => { drawn.mapDrawnAt = performance.now(); });
  }
  function idOf(f) {
    const id = f && f.properties && f.properties.id;
    return typeof id === 'string' && id.length === 16 ? id : undefined;
  }

  function renderLegend() {
    const ul = $('legend');
    ul.textContent = '';
    if (drawn.layers.size === 0) {
      const li = document.createElement('li');
      li.className = 'empty';
      li.textContent = drawn.state && drawn.state.map ? 'The map has no features.' : 'No map is open.';
      ul.appendChild(li);
      return;
    }
    for (const [name, info] of drawn.layers) {
      const li = document.createElement('li');
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = info.visible;
      box.dataset.layer = name;
      box.addEventListener('change', () => {
        info.visible = box.checked;
        if (box.checked) info.group.addTo(map); else map.removeLayer(info.group);
      });
      const sw = document.createElement('span');
      sw.className = 'swatch';
      sw.style.background = info.color;
      const text = document.createElement('span');
      text.textContent = name;
      const count = document.createElement('span');
      count.className = 'count';
      count.textContent = info.count.toLocaleString();
      label.append(box, sw, text);
      li.append(label, count);
      ul.appendChild(li);
    }
  }

  /* ---- the selection ---- */
  function pick(entry, shift) {
    if (entry.id === undefined) { toast('this object has no 16-character id and cannot be selected', true); return; }
    let ids;
    if (shift) {
      ids = [...drawn.selected];
      const at = ids.indexOf(entry.id);
      if (at >= 0) ids.splice(at, 1); else ids.push(entry.id);
    } else {
      ids = [entry.id];
    }
    post('api/select', { ids });
  }
  map.on('click', (e) => {
    if (!e.originalEvent.shiftKey && drawn.selected.size > 0) post('api/select', { ids: [] });
  });
  $('clear-selection').addEventListener('click', () => post('api/select', { ids: [] }));

  function fillIds(ul, ids, withNames) {
    ul.textContent = '';
    for (const id of ids.slice(0, LIST_LIMIT)) {
      const li = document.createElement('li');
      li.textContent = id;
      const entry = drawn.byId.get(id);
      if (withNames && entry) {
        const n = document.createElement('span');
        n.className = 'name';
        n.textContent = (entry.feature.properties || {}).name || '';
        li.appendChild(n);
        li.addEventListener('click', () => map.fitBounds(boundsOf(entry), { maxZoom: 17, padding: [40, 40] }));
      }
      ul.appendChild(li);
    }
    if (ids.length > LIST_LIMIT) {
      const li = document.createElement('li');
      li.className = 'more';
      li.textContent = 'and ' + (ids.length - LIST_LIMIT).toLocaleString() + ' more';
      ul.appendChild(li);
    }
  }
  function renderLists(st) {
    $('selection-count').textContent = st.selected.length ? st.selected.length + ' selected' : '';
    $('selected-n').textContent = st.selected.length ? '(' + st.selected.length + ')' : '';
    if (st.selected.length) fillIds($('selected-list'), st.selected, true);
    else $('selected-list').innerHTML = '<li class="empty">Click an object to select it; shift-click adds or removes.</li>';
    $('clear-selection').hidden = st.selected.length === 0;
    $('missing-section').hidden = st.missing.length === 0;
    $('missing-n').textContent = '(' + st.missing.length.toLocaleString() + ')';
    fillIds($('missing-list'), st.missing, false);
  }
  function boundsOf(entry) {
    return entry.path.getBounds ? entry.path.getBounds() : L.latLngBounds([entry.path.getLatLng()]);
  }

  /* ---- the sharing menu ---- */
  const menuButton = $('menu-button');
  const menuItems = $('menu-items');
  function openMenu(open) {
    menuItems.hidden = !open;
    menuButton.setAttribute('aria-expanded', String(open));
  }
  menuButton.addEventListener('click', (e) => { e.stopPropagation(); openMenu(menuItems.hidden); });
  document.addEventListener('click', () => openMenu(false));
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape') openMenu(false); });
  function renderMenu(menu) {
    const key = JSON.stringify(menu);
    if (key === renderMenu.key) return;
    renderMenu.key = key;
    menuItems.textContent = '';
    if (!menu) {
      menuButton.textContent = 'No sharing menu';
      menuButton.disabled = true;
      openMenu(false);
      return;
    }
    menuButton.textContent = menu.title || 'Share';
    menuButton.disabled = false;
    menu.items.forEach((text, i) => {
      const li = document.createElement('li');
      if (text === '' || text === '-' || text.startsWith('(-')) {
        li.className = 'separator';
      } else {
        li.textContent = text;
        li.tabIndex = 0;
        li.setAttribute('role', 'menuitem');
        li.dataset.item = String(i + 1);
        const choose = async (e) => {
          e.stopPropagation();
          openMenu(false);
          if (await post('api/menu', { item: i + 1 })) toast('“' + text + '” sent to the database');
        };
        li.addEventListener('click', choose);
        li.addEventListener('keydown', (e) => { if (e.key === 'Enter') choose(e); });
      }
      menuItems.appendChild(li);
    });
  }

  /* ---- alerts ---- */
  const dialog = $('alert');
  function renderAlerts(alerts) {
    if (alerts.length === 0) {
      if (dialog.open) dialog.close();
      return;
    }
    $('alert-text').textContent = alerts[0];
    $('alert-more').textContent = alerts.length > 1 ? (alerts.length - 1) + ' more after this one' : '';
    if (!dialog.open) dialog.showModal();
  }
  dialog.addEventListener('close', () => {
    const st = drawn.state;
    if (st && st.alerts.length > 0) post('api/alerts/close', { text: st.alerts[0] });
  });

  /* ---- the threat zone ---- */
  function renderZone(zone) {
    const key = JSON.stringify(zone);
    if (key === drawn.zoneKey) return;
    drawn.zoneKey = key;
    if (drawn.zone) { map.removeLayer(drawn.zone); drawn.zone = null; }
    $('zone-section').hidden = !zone;
    if (!zone) return;
    let label = 'Threat zone';
    const props = zone.properties || (zone.features && zone.features[0] && zone.features[0].properties) || {};
    let distance = null;
    const lookAt = zone.type === 'FeatureCollection' ? zone.features : [zone];
    for (const f of lookAt || []) {
      if (f && f.properties && f.properties.distance_m !== undefined) distance = f.properties.distance_m;
    }
    if (distance !== null && isFinite(Number(distance))) label += ' · ' + Math.round(Number(distance)).toLocaleString() + ' m';
    try {
      drawn.zone = L.geoJSON(zone, {
        pane: 'zone',
        interactive: false,
        style: { color: '#c92a2a', weight: 2, fillColor: '#fa5252', fillOpacity: 0.25, dashArray: '6 4' },
        pointToLayer: (f, ll) => L.circleMarker(ll, { pane: 'zone', radius: 6, color: '#c92a2a', fillColor: '#fff', fillOpacity: 1, weight: 3 }),
      }).addTo(map);
      const b = drawn.zone.getBounds();
      if (b.isValid()) {
        L.tooltip({ permanent: true, direction: 'center', className: 'zone-label', pane: 'tooltipPane' })
          .setLatLng(b.getCenter()).setContent(escapeHtml(label)).addTo(drawn.zone);
      }
    } catch (err) {
      toast('the threat zone cannot be drawn: ' + err.message, true);
    }
    $('zone-text').textContent = label + (props.request ? ' — ' + props.request : '');
  }

  /* ---- applying the server's state ---- */
  function setDiff(next, have) {
    const changed = [];
    for (const id of next) if (!have.has(id)) changed.push(id);
    for (const id of have) if (!next.has(id)) changed.push(id);
    return changed;
  }

  function apply(ev) {
    const st = ev.state;
    drawn.state = st;
    drawn.revision = ev.revision;
    if (ev.mapRevision !== drawn.pendingMapRevision) {
      drawn.pendingMapRevision = ev.mapRevision;
      drawn.loading = loadMap(ev.mapRevision);
    }
    $('map-name').textContent = st.map ? st.map.name : 'No map';
    $('map-count').textContent = st.map ? st.map.features.toLocaleString() + ' features' : '';
    document.title = st.map ? st.map.name + ' — map' : 'Map';
    const db = $('database');
    db.textContent = st.database ? 'Database ' + st.database : 'No database';
    db.className = 'status' + (st.database ? '' : ' off');

    const shown = new Set(st.shown);
    const selected = new Set(st.selected);
    const changed = setDiff(shown, drawn.shown).concat(setDiff(selected, drawn.selected));
    drawn.shown = shown;
    drawn.selected = selected;
    restyle(changed);

    renderLists(st);

    renderMenu(st.menu);
    renderAlerts(st.alerts);
    renderZone(st.zone);

    const viewKey = JSON.stringify(st.view);
    if (st.view && viewKey !== drawn.viewKey) {
      const [llat, llng, hlat, hlng] = st.view;
      if (llat === hlat && llng === hlng) map.setView([llat, llng], Math.max(map.getZoom(), 16));
      else map.fitBounds([[llat, llng], [hlat, hlng]], { padding: [30, 30], maxZoom: 18 });
    }
    drawn.viewKey = viewKey;

    showNotice(ev.notice, false);
    if (drawn.frontRevision !== null && ev.frontRevision !== drawn.frontRevision) {
      window.focus();
      showNotice('The database asks for your attention.', true);
      const title = document.title;
      let n = 0;
      const blink = setInterval(() => {
        document.title = n % 2 ? title : '● ' + title;
        if (++n > 9) { clearInterval(blink); document.title = title; }
      }, 500);
    }
    drawn.frontRevision = ev.frontRevision;
    afterPaint(() => {
      drawn.paintedRevision = ev.revision;
      drawn.paintedAt = performance.now();
      drawn.paintedEpoch = Date.now();
    });
  }

  function showNotice(text, front) {
    if (text === showNotice.last && !front) return;
    if (!front) showNotice.last = text;
    const n = $('notice');
    n.className = front ? 'front' : '';
    $('notice-text').textContent = text || '';
    n.hidden = !text;
  }
  $('notice-close').addEventListener('click', () => { $('notice').hidden = true; });

  /* Runs f once the browser has painted what was changed. */
  function afterPaint(f) {
    requestAnimationFrame(() => requestAnimationFrame(f));
  }

  /* ---- the event stream ---- */
  function connect() {
    const es = new EventSource('api/events');
    es.addEventListener('state', (e) => {
      try { apply(JSON.parse(e.data)); } catch (err) { console.error(err); }
    });
    es.onopen = () => { $('database').title = 'The database this map works with'; };
    es.onerror = () => {
      const closed = es.readyState === EventSource.CLOSED;
      $('database').textContent = closed ? 'Disconnected' : 'Reconnecting…';
      $('database').className = 'status off';
      if (closed) showNotice('The map server does not answer this page: open the address qern-map printed.', false);
    };
  }
  connect();

  /* For tests and measurements: what is drawn, and where an object is. */
  window.qernMap = {
    get revision() { return drawn.paintedRevision === undefined ? -1 : drawn.paintedRevision; },
    get mapRevision() { return drawn.mapRevision; },
    get paintedAt() { return drawn.paintedAt; },
    get paintedEpoch() { return drawn.paintedEpoch; },
    get mapDrawnAt() { return drawn.mapDrawnAt; },
    get mapLoadMs() { return drawn.mapLoadMs; },
    drawnFeatures() { let n = 0; for (const l of drawn.layers.values()) n += l.group.getLayers().length; return n; },
    layers() { return [...drawn.layers.keys()]; },
    highlighted() {
      const out = [];
      for (const id of drawn.shown) { const e = drawn.byId.get(id); if (e && e.path.options.color === SHOWN) out.push(id); }
      return out;
    },
    selectedDrawn() {
      const out = [];
      for (const id of drawn.selected) { const e = drawn.byId.get(id); if (e && e.path.options.color === SELECTED) out.push(id); }
      return out;
    },
    zoneDrawn() { return drawn.zone !== null; },
    /* The object's point in the page's coordinates (for a click). */
    pointOf(id) {
      const e = drawn.byId.get(id);
      if (!e) return null;
      const ll = e.point ? e.path.getLatLng() : e.path.getCenter();
      const p = map.latLngToContainerPoint(ll);
      const r = map.getContainer().getBoundingClientRect();
      return { x: r.left + p.x, y: r.top + p.y };
    },
  };
})();
