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
  dict(content_id=101, content_type="MOVIE", title="The Lighthouse Keeper", poster="/poster/101.jpg",
       backdrop="/backdrop/101.jpg", release_date="2019-04-26", mean_rating=7.8, is_anime=False, is_asian=False,
       update_note=None, plot_summary="A keeper on a remote island finds a message that should not exist.",
       genres=[{"id": 1, "title": "Drama"}, {"id": 2, "title": "Mystery"}], total_number_of_votes=15420,
       runtime_minutes=112, franchise_slug=None, entry_count=None),
  dict(content_id=102, content_type="MOVIE", title="Northern Lights", poster="/poster/102.jpg",
       backdrop="/backdrop/102.jpg", release_date="2022-11-03", mean_rating=6.9, is_anime=False, is_asian=False,
       update_note="New 4K file", plot_summary="Two strangers share a car ride across Lapland.",
       genres=[{"id": 3, "title": "Romance"}, {"id": 4, "title": "Adventure"}], total_number_of_votes=8301,
       runtime_minutes=98, franchise_slug="northern", entry_count=2),
  dict(content_id=103, content_type="MOVIE", title="Paper Moons", poster="/poster/103.jpg",
       backdrop="/backdrop/103.jpg", release_date="2021-07-16", mean_rating=8.4, is_anime=True, is_asian=False,
       update_note=None, plot_summary="A girl folds a paper moon that starts to glow.",
       genres=[{"id": 5, "title": "Animation"}, {"id": 6, "title": "Fantasy"}], total_number_of_votes=22010,
       runtime_minutes=104, franchise_slug=None, entry_count=None),
  dict(content_id=104, content_type="MOVIE", title="Harbour City Blues", poster="/poster/104.jpg",
       backdrop=None, release_date="2018-02-09", mean_rating=7.1, is_anime=False, is_asian=True,
       update_note=None, plot_summary="A detective returns to the port where she grew up.",
       genres=[{"id": 7, "title": "Crime"}, {"id": 8, "title": "Thriller"}], total_number_of_votes=5120,
       runtime_minutes=121, franchise_slug=None, entry_count=None),
  dict(content_id=105, content_type="MOVIE", title="Northern Lights II", poster="/poster/105.jpg",
       backdrop="/backdrop/105.jpg", release_date="2024-12-01", mean_rating=6.2, is_anime=False, is_asian=False,
       update_note=None, plot_summary="The car ride continues, this time in winter.",
       genres=[{"id": 3, "title": "Romance"}], total_number_of_votes=1204,
       runtime_minutes=101, franchise_slug="northern", entry_count=2),
  dict(content_id=201, content_type="SERIES", title="The Quiet Orchard", poster="/poster/201.jpg",
       backdrop="/backdrop/201.jpg", release_date="2020-09-18", mean_rating=8.0, is_anime=False, is_asian=False,
       update_note="Season 2 complete", plot_summary="A family inherits an orchard and the secrets buried under it.",
       genres=[{"id": 1, "title": "Drama"}, {"id": 9, "title": "Family"}], total_number_of_votes=30877,
       runtime_minutes=48, franchise_slug=None, entry_count=None, season_number=2, episode_count=5),
]

# More titles, made from a compact table so that the home feed looks like a
# real one: (id, type, title, release date, rating, anime, asian, genres,
# runtime, franchise slug).
GENRE_IDS = {"Drama": 1, "Mystery": 2, "Romance": 3, "Adventure": 4, "Animation": 5, "Fantasy": 6, "Crime": 7,
             "Thriller": 8, "Family": 9, "Comedy": 10, "Science Fiction": 11, "Action": 12, "Horror": 13,
             "Documentary": 14, "History": 15}
MORE = [
  (106, "MOVIE", "Starfall", "2015-06-12", 7.4, False, False, ["Science Fiction", "Adventure"], 131, "starfall"),
  (107, "MOVIE", "Starfall: Ember", "2018-06-08", 7.0, False, False, ["Science Fiction", "Action"], 127, "starfall"),
  (108, "MOVIE", "Starfall: Ashes", "2023-07-21", 6.6, False, False, ["Science Fiction", "Action"], 140, "starfall"),
  (109, "MOVIE", "The Copper Garden", "2020-03-06", 7.9, False, False, ["Drama", "History"], 118, None),
  (110, "MOVIE", "Last Train at Dawn", "2025-01-17", 6.8, False, False, ["Thriller"], 96, None),
  (111, "MOVIE", "Saltwater Letters", "2017-09-29", 7.2, False, False, ["Romance", "Drama"], 109, None),
  (112, "MOVIE", "Small Hours", "2021-11-12", 6.4, False, False, ["Comedy"], 91, None),
  (113, "MOVIE", "Weather Underground Radio", "2019-05-03", 7.7, False, False, ["Documentary"], 88, None),
  (114, "MOVIE", "The Hollow Choir", "2022-10-28", 6.1, False, False, ["Horror", "Mystery"], 102, None),
  (115, "MOVIE", "Glass Canyon", "2024-04-19", 7.3, False, False, ["Adventure", "Family"], 99, None),
  (116, "MOVIE", "A Map of Quiet Places", "2016-02-12", 8.1, False, False, ["Drama"], 124, None),
  (117, "MOVIE", "Ironwood", "2023-02-24", 5.9, False, False, ["Action", "Crime"], 113, None),
  (118, "MOVIE", "Moth and Lantern", "2020-12-18", 7.6, True, False, ["Animation", "Family"], 94, None),
  (119, "MOVIE", "Neon Ferry", "2022-05-13", 7.0, False, True, ["Crime", "Drama"], 117, None),
  (202, "SERIES", "Signal Lost", "2019-01-11", 7.5, False, False, ["Science Fiction", "Mystery"], 52, None),
  (203, "SERIES", "The Bakers of Vell", "2021-04-02", 7.9, False, False, ["Comedy", "Family"], 30, None),
  (204, "SERIES", "Cold Harbour", "2022-09-16", 7.1, False, False, ["Crime", "Thriller"], 55, None),
  (205, "SERIES", "Wild Atlas", "2018-10-05", 8.6, False, False, ["Documentary"], 50, None),
  (206, "SERIES", "Thornfield Academy", "2024-02-09", 6.7, False, False, ["Drama", "Mystery"], 45, None),
  (207, "SERIES", "Skyward Kite", "2023-01-06", 8.3, True, False, ["Animation", "Adventure"], 24, None),
  (208, "SERIES", "Jade River", "2020-07-24", 7.8, False, True, ["Drama", "Romance"], 60, None),
  (301, "ANIME", "Paper Moons: Eclipse", "2024-08-02", 8.0, True, False, ["Animation", "Fantasy"], 101, "paper-moons"),
  (302, "ANIME", "Clockwork Fox", "2019-04-05", 7.7, True, False, ["Animation", "Adventure"], 24, None),
  (303, "ANIME", "Hanabi Station", "2021-10-08", 8.2, True, False, ["Animation", "Drama"], 24, None),
  (304, "ANIME", "Iron Blossom", "2022-01-14", 7.3, True, False, ["Animation", "Action"], 24, None),
  (305, "ANIME", "The Cat Who Kept Time", "2018-07-20", 8.5, True, False, ["Animation", "Fantasy"], 96, None),
  (306, "ANIME", "Lantern Sea", "2025-04-04", 7.1, True, False, ["Animation", "Romance"], 24, None),
  (401, "ASIAN", "Midnight Noodle Bar", "2020-02-14", 7.6, False, True, ["Comedy", "Drama"], 104, None),
  (402, "ASIAN", "Seoul Rain", "2021-06-25", 7.9, False, True, ["Romance"], 62, None),
  (403, "ASIAN", "The Tenth Dynasty", "2017-11-03", 8.0, False, True, ["History", "Action"], 142, None),
  (404, "ASIAN", "Typhoon Season", "2023-08-18", 6.9, False, True, ["Thriller"], 110, None),
  (405, "ASIAN", "Bamboo Detective", "2019-03-01", 7.4, False, True, ["Crime", "Mystery"], 58, None),
  (406, "ASIAN", "Harbour Lights", "2024-12-20", 7.2, False, True, ["Drama"], 115, None),
]
PLOTS = ["Nothing is quite what it seems once the lights go out.", "An unlikely pair sets out to fix one old mistake.",
         "A small town keeps a large secret.", "Every choice costs something, and the bill is due.",
         "The road home is longer than it looks.", "A gift nobody asked for changes everything."]
for i, (cid, ctype, title, date, rating, anime, asian, genres, runtime, franchise) in enumerate(MORE):
    titles.append(dict(content_id=cid, content_type=ctype, title=title, poster=f"/poster/{cid}.jpg",
                       backdrop=f"/backdrop/{cid}.jpg", release_date=date, mean_rating=rating, is_anime=anime,
                       is_asian=asian, update_note=None, plot_summary=PLOTS[i % len(PLOTS)],
                       genres=[{"id": GENRE_IDS[g], "title": g} for g in genres],
                       total_number_of_votes=9000 + cid * 7919 % 150000, runtime_minutes=runtime,
                       franchise_slug=franchise, entry_count=None))
# The second Paper Moons film makes the first one part of a franchise.
for t in titles:
    if t["content_id"] == 103:
        t["franchise_slug"] = "paper-moons"
# Titles of a franchise say how many entries it has.
for t in titles:
    if t["franchise_slug"]:
        t["entry_count"] = sum(1 for o in titles if o["franchise_slug"] == t["franchise_slug"])
by_id = {t["content_id"]: t for t in titles}
# The record of The Quiet Orchard says where its seasons stand; the lists
# that carry it do not.
record_only = {201: {k: by_id[201].pop(k) for k in ("season_number", "episode_count")}}

def episodic(t):
    # Series, and anime or Asian titles with episode-length running times.
    return t["content_type"] == "SERIES" or (t["content_type"] in ("ANIME", "ASIAN") and t["runtime_minutes"] <= 62)

films = [t for t in titles if not episodic(t)]
shows = [t for t in titles if episodic(t)]

def slice_of(t):
    if t["is_anime"] or t["content_type"] == "ANIME": return "anime"
    if t["is_asian"] or t["content_type"] == "ASIAN": return "asian"
    return "series" if t["content_type"] == "SERIES" else "movie"

def by_type(items):
    out = {}
    for t in items:
        out.setdefault(slice_of(t), []).append(t)
    return out

def with_all(items):
    # Trending lists every type together as well, for the "All" filter.
    return dict(by_type(items), all=items)

def pick(*ids):
    return [by_id[i] for i in ids]

# Titles and their similar titles (same slice first).
channel = 9001
for t in titles:
    cid = t["content_id"]
    put(f"svc/api/content/{cid}.json", dict(t, **record_only.get(cid, {})))
    near = [o for o in titles if o["content_id"] != cid and slice_of(o) == slice_of(t)]
    rest = [o for o in titles if o["content_id"] != cid and slice_of(o) != slice_of(t)]
    put(f"svc/api/content/{cid}/similar.json",
        {"similar": [dict(content_id=o["content_id"], content_type=o["content_type"], title=o["title"],
                          mean_rating=o["mean_rating"], release_date=o["release_date"], poster=o["poster"])
                     for o in (near + rest)[:3 if cid <= 201 else 8]]})

def file_rec(cid, fid, msg, label, size, pos, name, duration):
    return dict(id=fid, file_name=name, resolution_label=label, file_size_bytes=size, channel_id=channel,
                message_id=msg, source=None, encoder_name="x264", is_hdr=False, eng_subtitle=True, for_tv=False,
                languages=["eng", "fra"], download_url=f"https://t.me/c/{channel}/{msg}", duration=duration,
                position=pos)

# Films: two files each (720p and 360p), streamed from the generated clips.
media = {}
for t in films:
    cid = t["content_id"]
    hi, lo = cid * 10 + 1, cid * 10 + 2
    slug = t["title"].replace(" ", ".").replace(":", "")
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

# The download picker's sample film: "A Map of Quiet Places" lists files that
# between them show every badge (source, codec by tag and by name, runtime,
# a longer cut, subtitles, audio, HDR, made for TV, low trust) and each shape
# of the download menu (both ids and a chat-bot link; the link only; neither).
PICKER_FILM = 116
def picker_file(n, name, label, size, source=None, encoder=None, hdr=False, subs=False, tv=False,
                languages=(), ids=True, link=True, duration=None):
    msg = PICKER_FILM * 100 + 10 + n
    rec = dict(id=PICKER_FILM * 100 + 10 + n, file_name=name, resolution_label=label, file_size_bytes=size,
               source=source, encoder_name=encoder, is_hdr=hdr, eng_subtitle=subs, for_tv=tv,
               languages=list(languages), duration=duration, position=n)
    if ids:
        rec.update(channel_id=channel, message_id=msg)
        media[f"{channel}:{msg}"] = "clip-720.mp4"
    if link:
        rec["download_url"] = f"https://t.me/c/{channel}/{msg}"
    return rec
picker_stem = "A.Map.of.Quiet.Places.2016"
picker_runtime = by_id[PICKER_FILM]["runtime_minutes"] * 60
put(f"svc/api/content/{PICKER_FILM}/files.json", {"MKV": {
    "2160p": [picker_file(1, f"{picker_stem}.2160p.UHD.BluRay.x265.HDR-QUIET.mkv", "2160p", 18_612_000_000,
                          source="BluRay", encoder="x265", hdr=True, subs=True, languages=["english"],
                          duration=picker_runtime)],
    "1080p": [picker_file(2, f"{picker_stem}.Extended.Cut.1080p.BluRay.x264-QUIET.mkv", "1080p", 9_870_000_000,
                          source="BluRay", encoder="x264", subs=True, languages=["english", "french"],
                          duration=picker_runtime + 17 * 60),
              picker_file(3, f"{picker_stem}.1080p.WEB-DL.HEVC.mkv", "1080p", 3_420_000_000,
                          languages=["french"], duration=picker_runtime, link=False)],
    "720p": [picker_file(4, f"{picker_stem}.720p.WEB-DL.x264.mkv", "720p", 1_480_000_000, encoder="x264",
                         subs=True, languages=["english"], duration=picker_runtime),
             picker_file(5, f"{picker_stem}.720p.WEBRip.TV.mp4", "720p", 980_000_000, tv=True,
                         languages=["hindi"], duration=picker_runtime, ids=False)],
    "480p": [picker_file(6, f"{picker_stem}.480p.HDRip.mkv", "480p", 640_000_000, source="LOW",
                         languages=["english"], ids=False, link=False)],
}})

# Series: The Quiet Orchard has two seasons; Skyward Kite has two arcs of
# two parts and a special; the others one season of three episodes.
SEASONS = {
    201: [("s1", "Season 1", 1, 3), ("s2", "Season 2", 2, 2)],
    207: [("sky-p1", "Sky Arc / Part 1", None, 2), ("sky-p2", "Sky Arc / Part 2", None, 2),
          ("special", "Special", None, 1)],
}
# Episode message ids are <id>00 + season * 10 + episode; those of Signal
# Lost start at 20250 so that they never meet the copies of The Quiet Orchard.
FIRST_MESSAGE = {202: 20250}
for t in shows:
    cid = t["content_id"]
    seasons = SEASONS.get(cid, [("s1", "Season 1", 1, 3)])
    labels = {k: l for k, l, n, c in seasons}
    listed = [dict(key=k, label=l, season=n, episodeCount=c) for k, l, n, c in seasons]
    if cid == 201:
        # Each season in 720p and 1080p, and a behind-the-scenes extra.
        labels = {"s1": "Season 1 720p", "s2": "Season 2 720p"}
        listed = [dict(key="s1", label="Season 1 720p", season=1, episodeCount=3),
                  dict(key="s1-1080", label="Season 1 1080p", season=1, episodeCount=3),
                  dict(key="s2", label="Season 2 720p", season=2, episodeCount=2),
                  dict(key="s2-1080", label="Season 2 1080p", season=2, episodeCount=2),
                  dict(key="extras", label="Behind the Scenes", episodeCount=1)]
    put(f"svc/api/premium/stream/{cid}.json", dict(
        kind="episodic", seasons=listed, defaultSeasonKey=seasons[0][0], lastSeasonKey=seasons[-1][0]))
    stem = t["title"].replace(" ", ".")
    first = FIRST_MESSAGE.get(cid, cid * 100)
    for number, (k, l, n, c) in enumerate(seasons, start=1):
        eps = []
        for e in range(1, c + 1):
            msg = first + number * 10 + e
            eps.append(dict(channelId=channel, messageId=msg, sizeBytes=350000000 + e,
                            name=f"{stem}.S{number:02d}E{e:02d}.720p.mp4", label=f"S{number} E{e}",
                            isLastEpisode=(e == c)))
            media[f"{channel}:{msg}"] = "clip-720.mp4" if e % 2 else "clip-360.mp4"
        put(f"svc/api/premium/stream/{cid}/season/{k}.json", dict(episodes=eps))
    put(f"svc/api/content/{cid}/files.json", {})
# The 1080p copies of The Quiet Orchard (message ids 20211.., 20221..) and its extra.
for key, number, count, first_clip in (("s1-1080", 1, 3, "clip-720.mp4"), ("s2-1080", 2, 2, "clip-360.mp4")):
    eps = []
    for e in range(1, count + 1):
        msg = 20200 + number * 10 + e
        eps.append(dict(channelId=channel, messageId=msg, sizeBytes=900000000 + e,
                        name=f"The.Quiet.Orchard.S{number:02d}E{e:02d}.1080p.mkv",
                        label=f"S{number} E{e}" if number == 1 else "", isLastEpisode=(e == count)))
        media[f"{channel}:{msg}"] = first_clip if e % 2 else ("clip-360.mp4" if first_clip == "clip-720.mp4" else "clip-720.mp4")
    put(f"svc/api/premium/stream/201/season/{key}.json", dict(episodes=eps))
put("svc/api/premium/stream/201/season/extras.json", dict(episodes=[dict(
    channelId=channel, messageId=20231, sizeBytes=120000000, name="The.Quiet.Orchard.Behind.The.Scenes.mp4",
    label="Extra 1", isLastEpisode=True)]))
media[f"{channel}:20231"] = "clip-360.mp4"
# The download tree of series 204 (channel 7000 + id, message id * 100 +
# season * 10 + episode) is served as clips, at a rate slow enough that the
# Downloads screen's rows are seen moving; the second season's slower still,
# so its rows can be caught by hand mid-way.
download_rates = {}
for season, count in ((1, 3), (2, 2)):
    for e in range(1, count + 1):
        key = f"{7000 + 204}:{204 * 100 + season * 10 + e}"
        media[key] = "clip-360.mp4" if (season + e) % 2 == 0 else "clip-720.mp4"
        download_rates[key] = 300000 if season == 1 else 50000
series = by_id[201]
# Links of "Last Train at Dawn" lapse after 45 seconds unless renewed.
put("stream-media.json", {"sessionSeconds": 300,
                          "sessionSecondsByFile": {f"{channel}:1101": 45, f"{channel}:1102": 45},
                          "files": media, "downloadRates": download_rates})

# Home.
trending_week = pick(201, 103, 101, 102, 207, 402, 106, 303, 205, 110, 119, 301)
trending_day = pick(102, 201, 104, 110, 404, 306, 108, 203)
trending_month = pick(205, 116, 305, 201, 403, 109, 207, 106)
latest = pick(105, 102, 201, 103, 306, 406, 110, 301, 206, 115, 108, 404)
top = sorted(titles, key=lambda t: (-t["mean_rating"], t["content_id"]))
franchise_names = {"northern": ("Northern Lights", "Two films on the road.", 1),
                   "starfall": ("Starfall", "A fallen star, three films and one long war.", 2),
                   "paper-moons": ("Paper Moons", "Folded moons that glow.", 3)}
franchises = []
for slug, (name, description, fid) in franchise_names.items():
    members = sorted((t for t in titles if t["franchise_slug"] == slug), key=lambda t: t["release_date"])
    years = [int(t["release_date"][:4]) for t in members]
    franchises.append(dict(id=fid, name=name, slug=slug, description=description, titleCount=len(members),
                           startYear=min(years), endYear=max(years),
                           avgRating=round(sum(t["mean_rating"] for t in members) / len(members), 2),
                           totalVotes=sum(t["total_number_of_votes"] for t in members),
                           entries=[dict(title=t["title"], poster=t["poster"]) for t in members]))
    put(f"svc/api/franchise/{slug}.json", dict(id=fid, name=name, description=description, content=members,
                                               slug=slug, titleImageUrl=f"/franchise/{slug}.png"))
anime = [t for t in titles if slice_of(t) == "anime"]
asian = [t for t in titles if slice_of(t) == "asian"]
movies = [t for t in titles if slice_of(t) == "movie"]
series_list = [t for t in titles if slice_of(t) == "series"]
put("svc/api/home.json", {"rows": [
    dict(name="Trending", key="trending", slug="trending", kind="byType", byType=with_all(trending_week),
         buckets=[dict(slug="day", label="Today"), dict(slug="week", label="This week"),
                  dict(slug="month", label="This month")], defaultBucket="week"),
    dict(name="Latest", key="latest", slug="latest", kind="byType", byType=by_type(latest)),
    dict(name="Top rated", key="top_rated", slug="top-rated", kind="content", content=top[:16]),
    dict(name="Franchises", key="franchises", slug=None, kind="franchises", franchises=franchises),
    dict(name="Best of anime", key="best_of", slug="anime", kind="content", content=anime),
    dict(name="Asian cinema and drama", key="asian", slug="asian", kind="content", content=asian),
    dict(name="Series to binge", key="series", slug="series", kind="content", content=series_list),
    dict(name="Films", key="movies", slug="movies", kind="content", content=movies),
]})
put("svc/api/home/trending.json", {"byType": with_all(trending_week)})
put("svc/api/home/trending@window=week.json", {"byType": with_all(trending_week)})
put("svc/api/home/trending@window=day.json", {"byType": with_all(trending_day)})
put("svc/api/home/trending@window=month.json", {"byType": with_all(trending_month)})
put("svc/api/home/latest.json", {"byType": by_type(latest)})
put("svc/api/home/top-rated.json", {"content": top, "total": len(top)})
put("svc/api/home/genres.json", {"genres": [{"id": i, "title": g} for g, i in GENRE_IDS.items()]})
for slug, items in (("anime", anime), ("asian", asian), ("movies", movies), ("series", series_list),
                    ("trending", trending_week), ("latest", latest), ("top-rated", top)):
    put(f"svc/api/watch-type/{slug}.json", {"content": items, "total": len(items)})
    put(f"svc/api/watch-type/{slug}/content.json", {"content": items, "total": len(items)})
put("svc/api/franchise/cards.json", {"franchises": franchises})
put("svc/api/me/recommendations.json", dict(
    progress=dict(watched=3, watchedNeeded=10, rated=1, ratedNeeded=5), eligible=False, tier="starter",
    shelves=[dict(key="because", label="Because you watched The Lighthouse Keeper", reason="similar",
                  items=pick(104, 201, 109, 116, 114)),
             dict(key="anime", label="Anime picks", reason="taste", items=pick(305, 303, 207, 118))]))

# Search, browse, lists, user state.
put("svc/api/search.json", {"results": titles})
put("svc/api/search/popular.json", ["Northern Lights", "Starfall", "Paper Moons", "Skyward Kite", "Seoul Rain",
                                    "The Quiet Orchard"])
put("svc/api/content/browse.json", {"items": titles, "total": len(titles), "capped": False})
LISTS = [
    (301, "Rainy Sunday", "Slow films for slow days.", "4 titles", "u-1", "Mara", (101, 102, 104, 201), 12, 30,
     "2026-11-02T10:00:00Z", "MOVIE"),
    (302, "Space operas", "Stars, ships and long wars.", None, "u-2", "Tomas", (106, 107, 108, 202), 40, 52,
     "2026-10-14T18:20:00Z", "MOVIE"),
    (303, "Comfort series", None, "Series to fall asleep to", "u-3", "Ines", (203, 205, 201, 208), 8, 11,
     "2026-09-01T07:45:00Z", "SERIES"),
    (304, "Anime starter pack", "Where to begin.", None, "u-1", "Mara", (305, 303, 302, 207, 103, 118), 61, 88,
     "2026-12-01T12:00:00Z", "ANIME"),
    (305, "Seoul and beyond", "Dramas and thrillers from across Asia.", None, "u-4", "Jun", (402, 401, 403, 404, 119),
     19, 25, "2026-08-19T21:10:00Z", "ASIAN"),
    (306, "Late-night thrillers", None, None, "u-2", "Tomas", (110, 114, 204, 404), 3, -2,
     "2026-12-10T23:05:00Z", "MOVIE"),
]
cards = []
for lid, name, description, subtitle, owner, owner_name, ids, saves, score, updated, kind in LISTS:
    cards.append((kind, dict(id=lid, name=name, description=description, computedSubtitle=subtitle or f"{len(ids)} titles",
                             itemCount=len(ids), owner=owner, ownerName=owner_name, ownerImage=None, saves=saves,
                             score=score, updatedAt=updated, createdAt="2026-01-15T09:30:00Z",
                             previewPosters=[by_id[i]["poster"] for i in ids[:4]], visibility="public",
                             watchedCount=1 if 101 in ids else 0)))
    put(f"svc/api/lists/{lid}.json", dict(id=lid, name=name, description=description, itemCount=len(ids),
                                          visibility="public", content=pick(*ids), hasMore=False))
put("svc/api/lists/public.json", {"items": [c for _, c in cards], "total": len(cards)})
for kind in ("MOVIE", "SERIES", "ANIME", "ASIAN"):
    mine = [c for k, c in cards if k == kind]
    put(f"svc/api/lists/public@type={kind}.json", {"items": mine, "total": len(mine)})
put("svc/api/saved/lists.json", {"ids": []})
put("svc/api/saved/franchises.json", {"ids": []})
put("svc/api/interactions.json", {"watched": [101], "watchlist": [201, 103], "liked": []})
put("svc/api/watch-progress.json", {"items": [dict(
    contentId=201, position=1260, duration=2880, updatedAt="2026-12-13T20:15:00Z", seasonKey="s1",
    episodeIndex=1, episodeLabel="S1 E2", payload=dict(title="The Quiet Orchard", seriesTitle="The Quiet Orchard",
    poster=series["poster"], backdrop=series["backdrop"], fileKey=f"{channel}:20112"))]})
put("svc/api/me/playback-prefs.json", {"prefs": {"subtitleLanguages": "eng"}})
# Sign-in: the service answers get-session itself from the session cookie.
# Five accounts for the circles: the demo viewer; Ren, who follows back (the
# second member of the circles); three whose names and pictures are hostile:
# an empty name with a relative picture, "<b>x</b>" with a javascript:
# picture, and a name of 10,000 characters with a file: picture. Follows:
# demo and Ren both ways, demo to the nameless one, "<b>x</b>" to demo, none
# for the long name.
def account(email, password, follows, **user):
    defaults = dict(email=email, image=None, gender=None, role="user", emailVerified=True,
                    createdAt="2025-03-01T12:00:00.000Z", trailerAutoplay=True, privacyWatched="everyone",
                    privacyReviews="everyone", privacyWatchlist="friends", privacyLikes="friends")
    base = {k: user[k] for k in ("id", "name", "displayUsername", "username")}
    base.update({k: user.get(k, v) for k, v in defaults.items()})
    return dict(email=email, password=password, follows=follows, user=base)


long_name = ("Wilhelmina Augusta " * 600)[:10000]
put("accounts.json", {"accounts": [
    account("demo@quorvane.test", "demo-password", ["u-11", "u-12"],
            id="u-1", name="Demo Viewer", displayUsername="DemoViewer", username="demoviewer"),
    account("ren@quorvane.test", "ren-password", ["u-1"],
            id="u-11", name="\U0001F98A Ren Okafor", displayUsername=None, username="ren",
            image="/person/ren.jpg", createdAt="2025-04-02T08:00:00.000Z"),
    account("nameless@quorvane.test", "nameless-password", [],
            id="u-12", name="", displayUsername=None, username=None, image="/x.png"),
    account("bold@quorvane.test", "bold-password", ["u-1"],
            id="u-13", name="<b>x</b>", displayUsername=None, username="boldx", image="javascript:alert(1)"),
    account("long@quorvane.test", "long-password", [],
            id="u-14", name=long_name, displayUsername=None, username="longname", image="file:///etc/passwd"),
]})


def write_profiles():
    """Public profiles of sample users ("profiles.json"): their counts, recently
    watched titles, public lists (each with its list page) and latest reviews.
    Signed-in accounts take their own counts from their interaction sets."""
    def row(cid):
        t = by_id[cid]
        return dict(content_id=cid, content_type=t["content_type"], title=t["title"], poster=t["poster"],
                    release_date=t["release_date"], mean_rating=t["mean_rating"])

    def user_list(lid, name, description, ids, owner, owner_name, saves, score, updated):
        card = dict(id=lid, name=name, description=description, computedSubtitle=f"{len(ids)} titles",
                    itemCount=len(ids), owner=owner, ownerName=owner_name, ownerImage=None, saves=saves, score=score,
                    updatedAt=updated, createdAt="2026-01-15T09:30:00Z",
                    previewPosters=[by_id[i]["poster"] for i in ids[:4]], visibility="public")
        put(f"svc/api/lists/{lid}.json", dict(id=lid, name=name, description=description, itemCount=len(ids),
                                              visibility="public", content=pick(*ids), hasMore=False))
        return card

    def review(rid, cid, body, score, rating=7, created="2026-11-05T22:10:00Z", content_type=None):
        t = by_id[cid]
        r = dict(id=rid, contentId=cid, body=body, score=score, rating=rating, hasSpoilers=False,
                 content=dict(title=t["title"], poster=t["poster"], content_type=content_type or t["content_type"]))
        if created:
            r["createdAt"] = created
        return r

    ids = [t["content_id"] for t in titles]
    reel_names = ["Rainy day comfort", "Slow cinema", "Best of the decade", "Films about islands",
                  "Night drives", "Sunday matinee", "Quiet masterpieces", "Winter watchlist",
                  "Road movies", "Long takes", "First dates", "Endings that land"]
    reel_lists = [user_list(701 + i, name, None if i % 3 == 2 else f"A list of {name.lower()}.",
                            ids[(i * 3) % len(ids):(i * 3) % len(ids) + 3 + i % 4] or ids[:4], "u-2", "Tomas",
                            40 - i * 3, 25 - i * 2, f"2026-{12 - i % 12:02d}-0{1 + i % 9}T10:00:00Z")
                  for i, name in enumerate(reel_names)]
    reel_reviews = [
        review(9101, 101, "Quietly devastating. The last twenty minutes stay with you.", 14),
        review(9102, 201, "The second season finds its rhythm.", 6, created="2026-10-21T08:00:00Z"),
        review(9103, 102, "A lovely, lazy road movie.", 0, content_type="movie"),
        review(9104, 303, "Gorgeous animation, thin plot.", 3, created=None),
        review(9105, 109, "Not for everyone. I loved it anyway.", 1, created="2026-09-01T07:45:00Z"),
        review(9106, 116, "This sixth review is never asked for.", 2),
    ]
    users = [
        dict(user=dict(id="u-1", name="Demo Viewer", username="demoviewer", displayUsername="DemoViewer",
                       image=None, createdAt="2025-03-01T12:00:00.000Z"),
             stats=dict(publicLists=2, upvotes=14, saved=2),
             lists=[user_list(731, "Demo favourites", "What the demo account keeps coming back to.",
                              [101, 201, 305], "u-1", "Demo Viewer", 3, 5, "2026-12-02T10:00:00Z"),
                    user_list(732, "To show friends", None, [106, 107, 108], "u-1", "Demo Viewer", 0, 0,
                              "2026-11-20T18:00:00Z")],
             reviews=[review(9201, 101, '=HYPERLINK("http://example.test","click") +1 @SUM(A1)', 2),
                      review(9202, 116, "A gentle film about maps and the people who make them.", 0,
                             rating=9, created="2026-12-01T20:00:00Z")]),
        dict(user=dict(id="u-2", name="Tomas Reel", username="reel", displayUsername="Reel",
                       image="/person/7002.jpg", createdAt="2023-12-31T23:30:00-02:00"),
             stats=dict(watched=412, watchedThisYear=57, watchlist=88, liked=140, publicLists=12, upvotes=231,
                        saved=19, recentlyWatched=[row(i) for i in (101, 201, 103, 402, 106, 305, 110, 207)]),
             lists=reel_lists, reviews=reel_reviews),
        dict(user=dict(id="u-3", name="Ines", username="ines", image="/person/7003.jpg",
                       createdAt="2025-06-15T10:00:00Z"),
             stats=dict(watched=75, watchedThisYear=20, watchlist=31, liked=12, publicLists=3, upvotes=8, saved=4,
                        recentlyWatched=[row(i) for i in (203, 205, 208)]),
             lists=[user_list(721 + i, name, None, l, "u-3", "Ines", 5 - i, 2 * i, "2026-09-01T07:45:00Z")
                    for i, (name, l) in enumerate((("Comfort series", [203, 205, 201]),
                                                   ("Family nights", [115, 118, 203]),
                                                   ("Documentaries", [113, 205])))],
             reviews=[review(9301, 205, "The best nature series of its kind.", 4, rating=10)]),
        dict(user=dict(id="u-4", name="Jun", username="jun", createdAt="2026-02-01T09:00:00Z"),
             stats=dict(watched=18, watchedThisYear=18, watchlist=5, liked=3, upvotes=1,
                        recentlyWatched=[row(i) for i in (402, 404)]),
             lists=[], reviews=[]),
        dict(user=dict(id="u-8", name="Quiet Viewer", username="quiet", createdAt="2026-12-01T09:00:00Z"),
             stats=dict(), lists=[], reviews=[]),
        dict(user=dict(id="u-9", name="Spaced Handle", username="a b", createdAt="2026-05-05T05:05:05Z"),
             stats=dict(watched=2), lists=[], reviews=[]),
        dict(user=dict(id="u-10", name="Slashed Handle", username="x/y", createdAt="not a date"),
             stats=dict(watched=3), lists=[], reviews=[]),
    ]
    put("profiles.json", {"users": users})


write_profiles()
# ---------------------------------------------------------------- library import
# IMDb ids of the sample titles (the import matches rows by them), and sample
# exports of each source, good and bad, under imports/.
import io, zipfile
IMDB_IDS = {cid: f"tt{9100000 + cid}" for cid in sorted(by_id)}
for cid in sorted(by_id):
    put(f"svc/api/content/{cid}.json", dict(by_id[cid], **record_only.get(cid, {}), imdb_id=IMDB_IDS[cid]))

def put_bytes(rel, data):
    p = os.path.join(root, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)

def csv_text(rows):
    def cell(v):
        v = str(v)
        return '"' + v.replace('"', '""') + '"' if any(c in v for c in ',"\r\n') else v
    return "".join(",".join(cell(v) for v in row) + "\r\n" for row in rows)

def zip_bytes(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    return out.getvalue()

def year_of(cid):
    return by_id[cid]["release_date"][:4]

IMDB_RATINGS_HEAD = ["Const", "Your Rating", "Date Rated", "Title", "Original Title", "URL", "Title Type",
                     "IMDb Rating", "Runtime (mins)", "Year", "Genres", "Num Votes", "Release Date", "Directors"]
def imdb_rating(cid, rating, const=None, title=None, year=None):
    t = by_id[cid] if cid else {}
    const = IMDB_IDS.get(cid, "") if const is None else const
    title = t.get("title", "") if title is None else title
    year = year_of(cid) if year is None else year
    return [const, rating, "2026-11-20", title, title, f"https://www.imdb.com/title/{const}/", "Movie",
            t.get("mean_rating", ""), t.get("runtime_minutes", ""), year, "Drama", 1000, t.get("release_date", ""), ""]

# The sample ratings.csv: five titles by their ids, one by title and year, two unmatched.
ratings = [IMDB_RATINGS_HEAD] + [imdb_rating(c, r) for c, r in ((102, 8), (106, 7), (109, 9), (113, 6), (116, 10))]
ratings.append(imdb_rating(111, 7, const=""))
ratings.append(imdb_rating(None, 5, const="tt0000001", title="A Film Nobody Has", year="1999"))
ratings.append(imdb_rating(None, 4, const="tt0000002", title="Another Stranger", year="2001"))
ratings_text = csv_text(ratings)
put_bytes("imports/imdb/ratings.csv", ratings_text.encode("utf-8"))
put_bytes("imports/imdb/ratings-utf16.csv", b"\xff\xfe" + ratings_text.encode("utf-16-le"))
put_bytes("imports/imdb/ratings-bom.csv", b"\xef\xbb\xbf" + ratings_text.encode("utf-8"))
put_bytes("imports/imdb/ratings-latin1.csv", csv_text(
    [IMDB_RATINGS_HEAD, imdb_rating(None, 8, const="tt0000003", title="Amélie à Paris", year="2001")]).encode("latin-1"))
WATCHLIST_HEAD = ["Position", "Const", "Created", "Modified", "Description", "Title", "URL", "Title Type",
                  "IMDb Rating", "Runtime (mins)", "Year", "Genres", "Num Votes", "Release Date", "Directors"]
put_bytes("imports/imdb/WATCHLIST.csv", b"\xef\xbb\xbf" + csv_text([WATCHLIST_HEAD] + [
    [i + 1, IMDB_IDS[c], "2026-10-01", "2026-10-01", "", by_id[c]["title"], f"https://www.imdb.com/title/{IMDB_IDS[c]}/",
     "Movie", by_id[c]["mean_rating"], by_id[c]["runtime_minutes"], year_of(c), "Drama", 1000,
     by_id[c]["release_date"], ""] for i, c in enumerate((114, 115, 117))]).encode("utf-8"))
# Malformed rows: a short row, an unterminated quote at the end, a bad year,
# and cells that look like spreadsheet formulas, kept as typed.
malformed = csv_text([IMDB_RATINGS_HEAD, imdb_rating(118, 8), ["tt0000004", "7"],
                      imdb_rating(None, 6, const="", title="=HYPERLINK(\"http://example.invalid\",\"x\")", year="2020"),
                      imdb_rating(None, 6, const="", title="+1", year="20x0"),
                      imdb_rating(None, 6, const="", title="@SUM(A1)", year="2021")])
malformed += 'tt0000005,5,2026-11-20,"Never closed,Movie\r\n'
put_bytes("imports/imdb/malformed.csv", malformed.encode("utf-8"))
# A line that looks like a multipart boundary inside a title.
put_bytes("imports/imdb/boundary-like.csv", csv_text([IMDB_RATINGS_HEAD, imdb_rating(119, 7),
    imdb_rating(None, 5, const="", title="------quorvane0123456789abcdef0123456789abcdef--", year="2022")]).encode("utf-8"))
LB = ["Date", "Name", "Year", "Letterboxd URI"]
def lb_rows(ids, extra=()):
    return [LB + [h for h, _ in extra]] + [["2026-11-01", by_id[c]["title"], year_of(c), f"https://boxd.it/{c}"]
                                           + [v for _, v in extra] for c in ids]
letterboxd = zip_bytes([
    ("watched.csv", csv_text(lb_rows((101, 103, 105, 107)) + [["2026-11-01", "Unknown Film", "1987", "https://boxd.it/x"]])),
    ("ratings.csv", csv_text([LB + ["Rating"]] + [["2026-11-01", by_id[c]["title"], year_of(c), f"https://boxd.it/{c}", "4.5"]
                                                  for c in (103, 108)])),
    ("watchlist.csv", csv_text(lb_rows((112, 119)))),
    ("likes/films.csv", csv_text(lb_rows((101, 108)))),
    ("reviews.csv", csv_text([LB + ["Rating", "Rewatch", "Review", "Tags", "Watched Date"],
                              ["2026-11-02", by_id[101]["title"], year_of(101), "https://boxd.it/101", "4", "",
                               "=HYPERLINK(\"http://example.invalid\")", "", "2026-11-01"]])),
    ("profile.csv", "Date Joined,Username\r\n2020-01-01,demo\r\n"),
])
put_bytes("imports/letterboxd/letterboxd-export.zip", letterboxd)
put_bytes("imports/letterboxd/not-a-zip.zip", ratings_text.encode("utf-8"))
put_bytes("imports/letterboxd/no-export-files.zip", zip_bytes([("readme.txt", "nothing here\n")]))
def trakt_movie(cid):
    return {"movie": {"title": by_id[cid]["title"], "year": int(year_of(cid)), "ids": {"imdb": IMDB_IDS[cid]}}}
put_bytes("imports/trakt/trakt-export.zip", zip_bytes([
    ("watched-movies.json", json.dumps([trakt_movie(c) for c in (104, 110)] + [{"show": {"title": "Not a film"}}])),
    ("watchlist-movies.json", json.dumps([trakt_movie(116)])),
    ("favorites-movies.json", json.dumps([trakt_movie(110)])),
]))
put_bytes("imports/imdb/disguised.csv", letterboxd)
