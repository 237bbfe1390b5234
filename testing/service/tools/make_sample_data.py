#!/usr/bin/env python3
"""Writes the sample catalogue of the test service.

Usage: make_sample_data.py <data folder>   (normally testing/service/data)
The JSON files are committed; run this again after changing the catalogue here.
"""
import json, os, sys
root = sys.argv[1]
def put(rel, value):
    p = os.path.join(root, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "w") as f:
        json.dump(value, f, indent=2, ensure_ascii=False)
        f.write("\n")

titles = [
  dict(content_id=101, content_type="MOVIE", title="The Lighthouse Keeper", poster="/posters/101.jpg",
       backdrop="/backdrops/101.jpg", release_date="2019-04-26", mean_rating=7.8, is_anime=False, is_asian=False,
       update_note=None, plot_summary="A keeper on a remote island finds a message that should not exist.",
       genres=[{"id": 1, "title": "Drama"}, {"id": 2, "title": "Mystery"}], total_number_of_votes=15420,
       runtime_minutes=112, franchise_slug=None, entry_count=None),
  dict(content_id=102, content_type="MOVIE", title="Northern Lights", poster="/posters/102.jpg",
       backdrop="/backdrops/102.jpg", release_date="2022-11-03", mean_rating=6.9, is_anime=False, is_asian=False,
       update_note="New 4K file", plot_summary="Two strangers share a car ride across Lapland.",
       genres=[{"id": 3, "title": "Romance"}, {"id": 4, "title": "Adventure"}], total_number_of_votes=8301,
       runtime_minutes=98, franchise_slug="northern", entry_count=2),
  dict(content_id=103, content_type="MOVIE", title="Paper Moons", poster="/posters/103.jpg",
       backdrop="/backdrops/103.jpg", release_date="2021-07-16", mean_rating=8.4, is_anime=True, is_asian=False,
       update_note=None, plot_summary="A girl folds a paper moon that starts to glow.",
       genres=[{"id": 5, "title": "Animation"}, {"id": 6, "title": "Fantasy"}], total_number_of_votes=22010,
       runtime_minutes=104, franchise_slug=None, entry_count=None),
  dict(content_id=104, content_type="MOVIE", title="Harbour City Blues", poster="/posters/104.jpg",
       backdrop=None, release_date="2018-02-09", mean_rating=7.1, is_anime=False, is_asian=True,
       update_note=None, plot_summary="A detective returns to the port where she grew up.",
       genres=[{"id": 7, "title": "Crime"}, {"id": 8, "title": "Thriller"}], total_number_of_votes=5120,
       runtime_minutes=121, franchise_slug=None, entry_count=None),
  dict(content_id=105, content_type="MOVIE", title="Northern Lights II", poster="/posters/105.jpg",
       backdrop="/backdrops/105.jpg", release_date="2024-12-01", mean_rating=6.2, is_anime=False, is_asian=False,
       update_note=None, plot_summary="The car ride continues, this time in winter.",
       genres=[{"id": 3, "title": "Romance"}], total_number_of_votes=1204,
       runtime_minutes=101, franchise_slug="northern", entry_count=2),
  dict(content_id=201, content_type="SERIES", title="The Quiet Orchard", poster="/posters/201.jpg",
       backdrop="/backdrops/201.jpg", release_date="2020-09-18", mean_rating=8.0, is_anime=False, is_asian=False,
       update_note="Season 2 complete", plot_summary="A family inherits an orchard and the secrets buried under it.",
       genres=[{"id": 1, "title": "Drama"}, {"id": 9, "title": "Family"}], total_number_of_votes=30877,
       runtime_minutes=48, franchise_slug=None, entry_count=None),
]
by_id = {t["content_id"]: t for t in titles}
films = [t for t in titles if t["content_type"] == "MOVIE"]

def slice_of(t):
    if t["is_anime"]: return "anime"
    if t["is_asian"]: return "asian"
    return "series" if t["content_type"] == "SERIES" else "movie"

def by_type(items):
    out = {}
    for t in items:
        out.setdefault(slice_of(t), []).append(t)
    return out

# Titles and their files.
channel = 9001
for t in titles:
    cid = t["content_id"]
    put(f"svc/api/content/{cid}.json", t)
    put(f"svc/api/content/{cid}/similar.json",
        {"similar": [dict(content_id=o["content_id"], content_type=o["content_type"], title=o["title"],
                          mean_rating=o["mean_rating"], release_date=o["release_date"], poster=o["poster"])
                     for o in titles if o["content_id"] != cid][:3]})

def file_rec(cid, fid, msg, label, size, pos, name, duration):
    return dict(id=fid, file_name=name, resolution_label=label, file_size_bytes=size, channel_id=channel,
                message_id=msg, source=None, encoder_name="x264", is_hdr=False, eng_subtitle=True, for_tv=False,
                languages=["eng", "fra"], download_url=f"https://t.me/c/{channel}/{msg}", duration=duration,
                position=pos)

media = {}
for t in films:
    cid = t["content_id"]
    hi, lo = cid * 10 + 1, cid * 10 + 2
    slug = t["title"].replace(" ", ".")
    files = {"MP4": {
        "720p": [file_rec(cid, cid * 100 + 1, hi, "720p", 734003200, 0, f"{slug}.720p.mp4", t["runtime_minutes"] * 60)],
        "360p": [file_rec(cid, cid * 100 + 2, lo, "360p", 262144000, 1, f"{slug}.360p.mp4", t["runtime_minutes"] * 60)],
    }}
    put(f"svc/api/content/{cid}/files.json", files)
    cands = []
    for msg, res, size, kbps, clip in ((hi, "720p", 734003200, 2400, "clip-720.mp4"), (lo, "360p", 262144000, 800, "clip-360.mp4")):
        cands.append(dict(channelId=channel, messageId=msg, name=f"{slug}.{res}.mp4", sizeBytes=size, resolution=res,
                          videoBitrateKbps=kbps, durationSeconds=t["runtime_minutes"] * 60, languages=["eng", "fra"],
                          hasSubtitles=True, isHdr=False, container="mp4", videoCodec="h264", forTv=False))
        # The Asian film's low file is the broken clip, to try failures by hand.
        media[f"{channel}:{msg}"] = "broken.mp4" if cid == 104 and res == "360p" else clip
    put(f"svc/api/premium/stream/{cid}.json",
        dict(candidates=cands, warmth={f"{channel}:{hi}": True, f"{channel}:{lo}": False},
             warmCheckedAt=1765700000000, streamable=True))

# The series: two seasons.
series = by_id[201]
seasons = [("s1", "Season 1", 1, 3), ("s2", "Season 2", 2, 2)]
put("svc/api/premium/stream/201.json", dict(
    kind="episodic",
    seasons=[dict(key=k, label=l, season=n, episodeCount=c) for k, l, n, c in seasons],
    defaultSeasonKey="s1", lastSeasonKey="s2"))
for k, l, n, c in seasons:
    eps = []
    for e in range(1, c + 1):
        msg = 20100 + n * 10 + e
        eps.append(dict(channelId=channel, messageId=msg, sizeBytes=350000000 + e,
                        name=f"The.Quiet.Orchard.S{n:02d}E{e:02d}.720p.mp4", label=f"S{n} E{e}",
                        isLastEpisode=(e == c)))
        media[f"{channel}:{msg}"] = "clip-720.mp4" if e % 2 else "clip-360.mp4"
    put(f"svc/api/premium/stream/201/season/{k}.json", dict(episodes=eps))
put("svc/api/content/201/files.json", {})
put("stream-media.json", {"files": media})

# Home.
trending_week = [by_id[i] for i in (201, 103, 101, 102)]
trending_day = [by_id[i] for i in (102, 201, 104)]
latest = [by_id[i] for i in (105, 102, 201, 103)]
top = sorted(titles, key=lambda t: -t["mean_rating"])
franchises = [dict(id=1, name="Northern Lights", slug="northern", description="Two films on the road.",
                   titleCount=2, startYear=2022, endYear=2024, avgRating=6.55, totalVotes=9505,
                   entries=[dict(title=by_id[i]["title"], poster=by_id[i]["poster"]) for i in (102, 105)])]
put("svc/api/home.json", {"rows": [
    dict(name="Trending", key="trending", slug="trending", kind="byType", byType=by_type(trending_week),
         buckets=[dict(slug="day", label="Today"), dict(slug="week", label="This week")], defaultBucket="week"),
    dict(name="Latest", key="latest", slug="latest", kind="byType", byType=by_type(latest)),
    dict(name="Top rated", key="top_rated", slug="top-rated", kind="content", content=top),
    dict(name="Franchises", key="franchises", slug=None, kind="franchises", franchises=franchises),
    dict(name="Best of anime", key="best_of", slug="anime", kind="content", content=[by_id[103]]),
    dict(name="Asian cinema", key="asian", slug="asian", kind="content", content=[by_id[104]]),
]})
put("svc/api/home/trending.json", {"byType": by_type(trending_week)})
put("svc/api/home/trending@window=week.json", {"byType": by_type(trending_week)})
put("svc/api/home/trending@window=day.json", {"byType": by_type(trending_day)})
put("svc/api/home/latest.json", {"byType": by_type(latest)})
put("svc/api/home/top-rated.json", {"content": top, "total": len(top)})
put("svc/api/home/genres.json", {"genres": [{"id": i, "title": g} for i, g in
    [(1, "Drama"), (2, "Mystery"), (3, "Romance"), (4, "Adventure"), (5, "Animation"), (6, "Fantasy"),
     (7, "Crime"), (8, "Thriller"), (9, "Family")]]})
for slug, items in (("anime", [by_id[103]]), ("asian", [by_id[104]]), ("movies", films), ("series", [series])):
    put(f"svc/api/watch-type/{slug}.json", {"content": items, "total": len(items)})
    put(f"svc/api/watch-type/{slug}/content.json", {"content": items, "total": len(items)})
put("svc/api/franchise/cards.json", {"franchises": franchises})
put("svc/api/franchise/northern.json", dict(id=1, name="Northern Lights", description="Two films on the road.",
    content=[by_id[102], by_id[105]], slug="northern", titleImageUrl="/franchise/northern.png"))
put("svc/api/me/recommendations.json", dict(
    progress=dict(watched=3, watchedNeeded=10, rated=1, ratedNeeded=5), eligible=False, tier="starter",
    shelves=[dict(key="because", label="Because you watched The Lighthouse Keeper", reason="similar",
                  items=[by_id[104], by_id[201]])]))

# Search, browse, lists, user state.
put("svc/api/search.json", {"results": titles})
put("svc/api/content/browse.json", {"items": titles, "total": len(titles), "capped": False})
put("svc/api/lists/public.json", {"items": [dict(
    id=301, name="Rainy Sunday", description="Slow films for slow days.", computedSubtitle="4 titles",
    itemCount=4, owner="u-1", ownerName="Mara", ownerImage=None, saves=12, score=30,
    updatedAt="2026-11-02T10:00:00Z", createdAt="2026-01-15T09:30:00Z",
    previewPosters=[by_id[i]["poster"] for i in (101, 102, 104, 201)], visibility="public", watchedCount=1)],
    "total": 1})
put("svc/api/lists/301.json", dict(id=301, name="Rainy Sunday", description="Slow films for slow days.",
    itemCount=4, visibility="public", content=[by_id[i] for i in (101, 102, 104, 201)], hasMore=False))
put("svc/api/saved/lists.json", {"ids": []})
put("svc/api/saved/franchises.json", {"ids": []})
put("svc/api/interactions.json", {"watched": [101], "watchlist": [201, 103], "liked": []})
put("svc/api/watch-progress.json", {"items": [dict(
    contentId=201, position=1260, duration=2880, updatedAt="2026-12-13T20:15:00Z", seasonKey="s1",
    episodeIndex=1, episodeLabel="S1 E2", payload=dict(title="The Quiet Orchard", seriesTitle="The Quiet Orchard",
    poster=series["poster"], backdrop=series["backdrop"], fileKey=f"{channel}:20112"))]})
put("svc/api/me/playback-prefs.json", {"prefs": {"subtitleLanguages": "eng"}})
# Sign-in: the service answers get-session itself from the session cookie.
put("accounts.json", {"accounts": [dict(
    email="demo@quorvane.test", password="demo-password",
    user=dict(id="u-1", name="Demo Viewer", displayUsername="DemoViewer", username="demoviewer",
              email="demo@quorvane.test", image=None, gender=None, role="user", emailVerified=True,
              createdAt="2025-03-01T12:00:00.000Z", trailerAutoplay=True, privacyWatched="everyone",
              privacyReviews="everyone", privacyWatchlist="friends", privacyLikes="friends"))]})
