-- One session in a meter whose beat is not the quarter note, headless on the dummy backend,
-- with the test's time probe (an LV2 that writes down every time:Position Ardour sends) on
-- a track: rolling from the start, relocated while rolling to the start of bar 3, stopped.
-- Run by ardour7-lua (one session an invocation: a second create_session in one crashes it):
--   ardour7-lua meter_session.lua <session folder> <report file> <tempo> <tempo note> <beats> <unit>
--                                 [<new tempo> <change bar>]
-- with the tempo counted in the tempo note (4 the quarter, Ardour's default; 8 the eighth)
-- and the meter beats/unit. The report gets Ardour's own tempo in quarter notes a minute
-- ("quarters-per-minute <n>", what its VST3 hosting gives a plug-in), the session's
-- "tempo-note", "meter <beats> <unit>", the tempo change ("tempo-change <frame> <quarter notes>
-- <new quarters per minute>"), the relocation ("relocated <frame> <quarter notes>") and "done".
local session_dir, report_path = arg[1], arg[2]
local bpm, note, beats, unit = tonumber(arg[3]), tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6])
-- Optional: from the start of bar <change bar> (from 0) on, <new tempo> in the same note;
-- then the first roll lasts until two seconds past the change.
local new_bpm, change_bar = tonumber(arg[7] or ""), tonumber(arg[8] or "")
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
assert(session_dir and report_path and bpm and note and beats and unit,
       "usage: meter_session.lua <dir> <report> <tempo> <tempo note> <beats> <unit>")
local RATE = 48000

local report = assert(io.open(report_path, "w"))

local engine = dofile(here .. "engine_wait.lua")
local run_samples, wait_until = engine.run_samples, engine.wait_until

assert(not AudioEngine:set_backend("None (Dummy)", "", ""):isnil(), "no dummy backend")
local session = create_session(session_dir, "meter", RATE)
assert(session, "cannot create the session")

local tm = Temporal.TempoMap.write_copy()
tm:set_tempo(Temporal.Tempo(bpm, bpm, note), Temporal.timepos_t(0))
tm:set_meter(Temporal.Meter(beats, unit), Temporal.timepos_t(0))
-- A bar's start in Ardour's time of beats (quarter notes in ticks of 1920).
local function bar_start(bar) return Temporal.timepos_t.from_ticks(math.floor(bar * beats * 4 / unit * 1920 + 0.5)) end
if new_bpm then tm:set_tempo(Temporal.Tempo(new_bpm, new_bpm, note), bar_start(change_bar)) end
Temporal.TempoMap.update(tm)
tm = Temporal.TempoMap.read()
local qpm = tm:quarters_per_minute_at(Temporal.timepos_t(0))
report:write(string.format("quarters-per-minute %.17g\n", qpm))
report:write(string.format("tempo-note %d\nmeter %d %d\n", note, beats, unit))
local first_roll = 2 * RATE
if new_bpm then
  -- Where Ardour's map has the change, and its quarter notes a minute from there on.
  local at = bar_start(change_bar)
  report:write(string.format("tempo-change %d %.17g %.17g\n", at:samples(), change_bar * beats * 4 / unit,
                             tm:quarters_per_minute_at(Temporal.timepos_t(at:samples() + 1))))
  first_roll = at:samples() + 2 * RATE
end
-- The start of bar 3, in Ardour's own map.
local relocate = bar_start(2):samples()

local tracks = session:new_audio_track(1, 1, nil, 1, "Probe", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local probe = ARDOUR.LuaAPI.new_plugin(session, "urn:tvq7700:test:time-probe", ARDOUR.PluginType.LV2, "")
assert(not probe:isnil(), "Ardour does not know the time probe (LV2_PATH?)")
assert(tracks:front():add_processor_by_index(probe, 0, nil, true) == 0, "cannot add the probe")
run_samples(8192)

session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
assert(wait_until(function() return session:transport_rolling() end, 10 * RATE), "the transport did not roll")
run_samples(first_roll)
session:request_locate(relocate, false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
run_samples(2 * RATE)
-- And Ardour's own quarter notes there (its map rounds the bar's start to a sample).
local beats, ticks = tm:quarters_at(Temporal.timepos_t(relocate)):str():match("^(%d+):(%d+)$")
report:write(string.format("relocated %d %.17g\n", relocate, tonumber(beats) + tonumber(ticks) / 1920))
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert(wait_until(function() return not session:transport_rolling() end, 10 * RATE), "the transport did not stop")
run_samples(8192)
report:write("done\n")
report:close()
close_session()
