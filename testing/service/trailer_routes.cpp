/*
 * Serves a script and an HTML page that work as one video player across an iframe border. The
 * script swaps the caller's placeholder element for an iframe whose address holds the video id and
 * the player parameters; the page in it reads its id and picks a clip, an endless load or an error
 * from the prefix. Commands travel down and states and errors travel up by postMessage, told apart
 * by a qvTrailer field of 'command' or 'event', so both texts must keep the same field values and
 * command names. The script knows the state only from the last 'state' message, which
 * getPlayerState hands back.
 */
#include "trailer_routes.h"

namespace qvtest {

namespace {

// Defines YT.Player and the state codes, then calls onYouTubeIframeAPIReady.
const char kTrailerRoutesApi[] = R"JS((function () {
  var base = document.currentScript ? new URL(document.currentScript.src).origin : '';
  function Player(element, options) {
    var self = this;
    var holder = typeof element === 'string' ? document.getElementById(element) : element;
    var vars = options.playerVars || {};
    var query = Object.keys(vars).map(function (k) {
      return encodeURIComponent(k) + '=' + encodeURIComponent(vars[k]);
    }).join('&');
    var frame = document.createElement('iframe');
    frame.id = holder.id;
    frame.setAttribute('allow', 'autoplay');
    frame.style.border = '0';
    frame.width = options.width || '100%';
    frame.height = options.height || '100%';
    frame.src = base + '/embed/' + encodeURIComponent(options.videoId || '') + (query ? '?' + query : '');
    holder.parentNode.replaceChild(frame, holder);
    this._frame = frame;
    this._state = -1;
    var events = options.events || {};
    window.addEventListener('message', function (e) {
      if (e.source !== frame.contentWindow || !e.data || e.data.qvTrailer !== 'event') return;
      if (e.data.event === 'ready' && events.onReady) events.onReady({ target: self });
      if (e.data.event === 'state') {
        self._state = e.data.data;
        if (events.onStateChange) events.onStateChange({ target: self, data: e.data.data });
      }
      if (e.data.event === 'error' && events.onError) events.onError({ target: self, data: e.data.data });
    });
  }
  function send(name) {
    return function () {
      var args = Array.prototype.slice.call(arguments);
      if (this._frame.contentWindow)
        this._frame.contentWindow.postMessage({ qvTrailer: 'command', func: name, args: args }, '*');
    };
  }
  ['mute', 'unMute', 'playVideo', 'pauseVideo', 'seekTo', 'loadVideoById'].forEach(function (n) {
    Player.prototype[n] = send(n);
  });
  Player.prototype.getPlayerState = function () { return this._state; };
  Player.prototype.destroy = function () {
    if (this._frame.parentNode) this._frame.parentNode.removeChild(this._frame);
  };
  window.YT = { loaded: 1, Player: Player,
                PlayerState: { UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5 } };
  if (typeof window.onYouTubeIframeAPIReady === 'function') window.onYouTubeIframeAPIReady();
})();
)JS";

// The player inside the iframe: a muted <video> that reports its states.
const char kTrailerRoutesEmbed[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%;background:#000;overflow:hidden}
video{width:100%;height:100%;object-fit:cover}</style></head>
<body><video id="v" muted playsinline></video>
<script>
var v = document.getElementById('v');
var autoplay = new URLSearchParams(location.search).get('autoplay') === '1';
function post(event, data) { parent.postMessage({ qvTrailer: 'event', event: event, data: data }, '*'); }
function load(id, start) {
  if (!id) { post('state', 5); return; }
  if (id.indexOf('qverr') === 0) { post('error', 150); return; }
  var src = id.indexOf('qvplay') === 0 ? '/media/clip-nosubs.mp4'
          : id.indexOf('qvbuff') === 0 ? '/trailer-hold/' + id + '.mp4' : '';
  if (!src) { post('error', 100); return; }
  v.src = src;
  v.addEventListener('loadedmetadata', function once() {
    v.removeEventListener('loadedmetadata', once);
    if (start) v.currentTime = start;
  });
  post('state', 3);
  var p = v.play();
  if (p && p.catch) p.catch(function () { post('state', -1); });
}
v.addEventListener('playing', function () { post('state', 1); });
v.addEventListener('waiting', function () { post('state', 3); });
v.addEventListener('pause', function () { if (!v.ended) post('state', 2); });
v.addEventListener('ended', function () { post('state', 0); });
v.addEventListener('error', function () { post('error', 5); });
window.addEventListener('message', function (e) {
  var d = e.data;
  if (!d || d.qvTrailer !== 'command') return;
  var a = d.args || [];
  if (d.func === 'mute') v.muted = true;
  else if (d.func === 'unMute') v.muted = false;
  else if (d.func === 'playVideo') v.play().catch(function () {});
  else if (d.func === 'pauseVideo') v.pause();
  else if (d.func === 'seekTo') v.currentTime = Number(a[0]) || 0;
  else if (d.func === 'loadVideoById') load(String(a[0] || ''), Number(a[1]) || 0);
});
var first = decodeURIComponent(location.pathname.replace(/^\/embed\/?/, ''));
post('ready');
if (first && autoplay) load(first, 0); else post('state', first ? 5 : -1);
</script></body></html>
)HTML";

} // namespace

// Answers GET requests by path alone and keeps nothing between calls; nullopt leaves the request
// to the caller, as for a POST to "/iframe_api".
std::optional<ScriptedResponse> trailerRoute(const RecordedRequest &request, const QString &origin)
{
    // Neither text needs the origin filled in: the script takes it from its own address through
    // document.currentScript, and the page asks for its media by root-relative paths, so the same
    // bytes fit whatever port the service got.
    Q_UNUSED(origin)
    if (request.method != u"GET")
        return std::nullopt;
    // The script calls onYouTubeIframeAPIReady once, as its last step, so a page has to define
    // that function before this answer runs, or look for window.YT itself.
    if (request.path == u"/iframe_api")
        return ScriptedResponse::text(200, QByteArray(kTrailerRoutesApi), "text/javascript; charset=utf-8");
    // The id is not looked at here; the page cuts it out of its own address.
    // "/embed/qvplay1?autoplay=1" posts ready and then loads the clip, the same address without
    // autoplay=1 posts state 5 and waits for loadVideoById, and a bare "/embed" posts -1.
    if (request.path.startsWith(u"/embed/") || request.path == u"/embed")
        return ScriptedResponse::text(200, QByteArray(kTrailerRoutesEmbed), "text/html; charset=utf-8");
    // The clip of an id that buffers for ever: headers, then nothing.
    if (request.path.startsWith(u"/trailer-hold/"))
        return ScriptedResponse::stalled(120000);
    // The clip address that "qvplay" ids use, "/media/clip-nosubs.mp4", ends here too, so those
    // ids play only where another route answers it.
    return std::nullopt;
}

} // namespace qvtest
