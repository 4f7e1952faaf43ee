-- Drives one Ardour session with the plug-in's VST3 on a stereo track, headless, on the
-- dummy backend. Run by ardour7-lua:
--   ardour7-lua session.lua <case> <session-folder> <plug-in module> <report file> [row=value ...]
--                           [render=<WAV file> blocks=<block log> input=<samples>]   (export-render)
--                           [recording=<samples>]   (tempo-change-4-4, tempo-change-6-8)
-- <plug-in module> is the bundle's .so (its real path): the plug-in that Ardour loads must
-- be that file and no other copy. The report file gets one line per check that failed
-- inside Ardour ("FAIL ...") and "done" as its last line once the session is saved.
-- The rows given are those the case expects at its end: the session is saved once Ardour
-- reads them so (or after 10 s of engine time without), whenever the plug-in's reports
-- reach Ardour; the saved session is judged afterwards.

local case_name, session_dir, module_path, report_path = arg[1], arg[2], arg[3], arg[4]
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
assert(case_name and session_dir and module_path and report_path, "usage: session.lua <case> <dir> <module> <report>")
local expected, files = {}, {}
for i = 5, #arg do
  local row, value = arg[i]:match("^(%d+)=([%d.]+)$")
  local key, path = arg[i]:match("^(%a+)=(.+)$")
  if row then
    expected[tonumber(row)] = tonumber(value)
  else
    assert(key == "render" or key == "blocks" or key == "input" or key == "recording",
           "not a row=value, render=<file>, blocks=<file>, input=<file> or recording=<file>: " .. arg[i])
    files[key] = path
  end
end

local CLASS_ID = "ABCDEF019182FAEB5476716154373770"
local SESSION_NAME = "tvq"
local RATE = 48000
local STEP = 12288          -- samples the engine runs after each change (about a quarter second)

-- Rows of the plug-in (the README's parameter list; Ardour numbers them the same way).
local R = {
  OutputVolume = 0, QuantizeButton = 1, AutoButton = 2, IsoLowVolume = 8, IsoHiVolume = 10,
  IsolatorButton = 11, CutAddButton = 12, TransRollButton = 13, GateDriveButton = 14,
  HoldButton = 22, XpadPosition = 25, SceneVolume = 27, Sub1Volume = 28,
  BpfEchoButton = 30, EchoButton = 31, NoiseButton = 32, ReverbUpButton = 34, HpfEchoButton = 35,
  LpfEchoButton = 36, ReverbDownButton = 39,
  VinylBrakeSwitch = 40, EchoSwitch = 41, BackSpinSwitch = 42, ReleaseLever = 43,
}
local HOST_ROWS = 52
local EXPORT_PRESET = "5b0e8f0e-4f9e-4c2a-8f6e-7700a1b2c3d4" -- tvq-float.preset
local BLOCK_CYCLES, BLOCK_FRAMES = 16384, 1048576 -- CYCLES and FRAMES of block_positions.lua
local BLOCK_SAMPLES_AT = 2 + 4 * BLOCK_CYCLES
local ISOLATE_GROUP = { R.IsolatorButton, R.CutAddButton, R.TransRollButton, R.GateDriveButton }
local SCENE_GROUP = { 30, 31, 32, 33, 34, 35, 36, 37, 38, 39 }

local report = assert(io.open(report_path, "w"))
local function fail(text)
  report:write("FAIL " .. text .. "\n")
  report:flush()
  print("FAIL " .. text)
end
-- Ardour went wrong by itself, before the plug-in is on the track: the run ends, and
-- ardour_test.sh tries it again.
local function ardour_went_wrong(text)
  report:write("ARDOUR " .. text .. "\n")
  report:flush()
  error(text)
end

local session, proc

local engine = dofile(here .. "engine_wait.lua")
local run_samples, wait_until = engine.run_samples, engine.wait_until

local function set(row, value)
  ARDOUR.LuaAPI.set_processor_param(proc, row, value)
  run_samples(STEP)
end

local function get(row)
  return ARDOUR.LuaAPI.get_processor_param(proc, row, true)
end

local function roll()
  session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  if not wait_until(function() return session:transport_rolling() end, 10 * RATE) then
    error("the transport did not start")
  end
  run_samples(STEP)
end

local function reads(row, value)
  return math.abs(get(row) - value) <= 1e-6
end

-- Saves once Ardour reads the expected rows so (bounded: the checker tells what differs).
local function save(snapshot)
  run_samples(STEP)
  wait_until(function()
    for row, value in pairs(expected) do
      if not reads(row, value) then return false end
    end
    return true
  end, 10 * RATE)
  session:save_state(snapshot or "", false, false, false, false, false)
end

-- The plug-in module Ardour mapped into this process is the one under test, and only it.
local function check_module()
  local maps = assert(io.open("/proc/self/maps", "r"))
  local mapped = {}
  for line in maps:lines() do
    local path = line:match("%s(/.*)$")
    if path and path:find("TVQ-7700 Plug-in", 1, true) then mapped[path] = true end
  end
  maps:close()
  local count = 0
  for path in pairs(mapped) do
    count = count + 1
    if path ~= module_path then fail("Ardour loaded " .. path .. ", not " .. module_path) end
  end
  if count == 0 then fail("no plug-in module is mapped into Ardour") end
end

-- The dummy backend, unless TVQ_ARDOUR_BACKEND names another (gui_loop_repro.sh prepares
-- its session on the JACK server that Ardour's window then uses); its cycles as long as
-- TVQ_ARDOUR_PERIOD says (the backend's own, 1024 samples, without it), which the tests of
-- the export's judgement use for a render on another grid of blocks.
local function start_engine(device)
  local name = os.getenv("TVQ_ARDOUR_BACKEND") or "None (Dummy)"
  local backend = AudioEngine:set_backend(name, "", "")
  assert(not backend:isnil(), "no backend " .. name)
  if device then backend:set_device_name(device) end
  local period = tonumber(os.getenv("TVQ_ARDOUR_PERIOD") or "")
  if period then assert(backend:set_buffer_size(period) == 0, "the backend refuses cycles of " .. period) end
end

local function new_session()
  session = create_session(session_dir, SESSION_NAME, RATE)
  assert(session, "cannot create the session")
  local tracks = session:new_audio_track(2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  return tracks:front()
end

-- The VST3, or the LV2 of that URI when TVQ_ARDOUR_LV2_URI gives one (gui_panel_cycles.sh).
local function add_plugin(track)
  local lv2 = os.getenv("TVQ_ARDOUR_LV2_URI")
  if lv2 then
    proc = ARDOUR.LuaAPI.new_plugin(session, lv2, ARDOUR.PluginType.LV2, "")
  else
    proc = ARDOUR.LuaAPI.new_plugin(session, CLASS_ID, ARDOUR.PluginType.VST3, "")
  end
  assert(not proc:isnil(), "Ardour does not know the plug-in (was its bundle scanned?)")
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in to the track")
  run_samples(STEP)
  check_module()
end

-- The block logger (block_positions.lua, found in Ardour's script folder) at the head of the
-- track, ahead of the plug-in: it prints the position of every process cycle.
local function add_block_logger(track)
  local logger = ARDOUR.LuaAPI.new_luaproc(session, "TVQ Block Positions")
  assert(not logger:isnil(), "Ardour does not know the block logger script")
  assert(track:add_processor_by_index(logger, 0, nil, true) == 0, "cannot add the block logger to the track")
end

local function load_existing(plugin_index)
  session = load_session(session_dir, SESSION_NAME)
  assert(session, "cannot load the session")
  local track = nil
  for t in session:get_tracks():iter() do track = track or t end
  assert(track, "the session has no track")
  proc = track:nth_plugin(plugin_index or 0)
  assert(not proc:isnil(), "the track has no plug-in")
  run_samples(STEP)
  check_module()
  return track
end

-- After a press in a group, the host reads the pressed row on and the rest of its group off
-- (waited for, bounded by 2 s of engine time).
local function check_group_read_back(step, pressed, group)
  local function want(row) return row == pressed and 1 or 0 end
  wait_until(function()
    for _, row in ipairs(group) do
      if not reads(row, want(row)) then return false end
    end
    return true
  end, 2 * RATE)
  for _, row in ipairs(group) do
    if not reads(row, want(row)) then
      fail(string.format("after %s Ardour reads row %d as %g, expected %g", step, row, get(row), want(row)))
    end
  end
end

-- A new session with the plug-in on its track, the transport rolling or standing.
local function plugin_session(rolling)
  start_engine()
  add_plugin(new_session())
  if rolling then roll() end
end

local cases = {}

-- With the transport rolling, one Isolate FX chosen over another.
cases["isolate-group-rolling"] = function()
  plugin_session(true)
  set(R.IsolatorButton, 1)
  set(R.TransRollButton, 1)
  save()
end

-- An Isolate FX and a Scene FX on, the Vinyl Brake chosen (a host sets each position of the
-- slide switch on its own: Vinyl Brake on, Echo off), the lever pulled through its three
-- positions and let go: the Release FX plays and ends both effects.
cases["release-fx"] = function()
  plugin_session(true)
  set(R.IsolatorButton, 1)
  set(R.BpfEchoButton, 1)
  set(R.VinylBrakeSwitch, 1)
  set(R.EchoSwitch, 0)
  for _, position in ipairs({ 1, 2, 3, 0 }) do set(R.ReleaseLever, position / 3) end
  save()
end

-- With the transport stopped, Noise is refused; then another Scene FX is chosen.
cases["noise-stopped"] = function()
  plugin_session(false)
  set(R.NoiseButton, 1)
  set(R.HpfEchoButton, 1)
  save()
end

-- With the transport rolling, each Isolate FX and then each of three Scene FX chosen in
-- turn, every value read back after each step as a generic GUI polls.
cases["group-presses-polled"] = function()
  plugin_session(true)
  local steps = {
    { R.CutAddButton, ISOLATE_GROUP }, { R.TransRollButton, ISOLATE_GROUP }, { R.GateDriveButton, ISOLATE_GROUP },
    { R.EchoButton, SCENE_GROUP }, { R.ReverbUpButton, SCENE_GROUP }, { R.ReverbDownButton, SCENE_GROUP },
  }
  for i, s in ipairs(steps) do
    set(s[1], 1)
    for row = 0, HOST_ROWS - 1 do get(row) end
    check_group_read_back(string.format("step %d (row %d on)", i, s[1]), s[1], s[2])
  end
  save()
end

-- A session with many rows away from their defaults, saved; the reload below reads it.
cases["reload-save"] = function()
  plugin_session(true)
  set(R.OutputVolume, 200 / 255)
  set(R.IsoLowVolume, 40 / 255)
  set(R.IsoHiVolume, 230 / 255)
  set(R.SceneVolume, 180 / 255)
  set(R.Sub1Volume, 90 / 255)
  set(R.QuantizeButton, 0)
  set(R.AutoButton, 0)
  set(R.XpadPosition, 3 / 5)
  set(R.HoldButton, 1)
  set(R.IsolatorButton, 1)
  set(R.GateDriveButton, 1)
  set(R.EchoButton, 1)
  set(R.LpfEchoButton, 1)
  set(R.BackSpinSwitch, 1)
  set(R.EchoSwitch, 0)
  save()
end

-- The saved session loaded again and saved as a snapshot of its own, nothing touched.
cases["reload-load"] = function()
  start_engine()
  load_existing()
  run_samples(4 * STEP)
  save("reloaded")
end

-- Four seconds of the dummy backend's sweep recorded on the track, then the plug-in with
-- automation lanes on the Release FX type, the lever, an Isolate FX, a Scene FX and a knob.
-- export-render renders the saved session.
cases["export-session"] = function()
  start_engine("Sine Sweep Swell")
  local track = new_session()
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  session:maybe_enable_record(false)
  run_samples(STEP)
  roll()
  run_samples(4 * RATE)
  session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  if not wait_until(function() return not session:transport_rolling() end, 10 * RATE) then
    error("the transport did not stop")
  end
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  run_samples(STEP)
  local playlist = track:to_track():playlist()
  -- Ardour now and then ends a take with a second, empty region (a capture pass of no
  -- samples at the stop): it is dropped; the take is the one region that holds samples.
  -- Under load it may also split the take into two regions that hold samples, or keep
  -- none: Ardour's own recording, before the plug-in is there, so the run is tried again.
  local take, empty = nil, {}
  for r in playlist:region_list():iter() do
    if r:length():samples() == 0 then
      table.insert(empty, r)
    else
      if take then ardour_went_wrong("the take is more than one region that holds samples") end
      take = r
    end
  end
  if not take then ardour_went_wrong("the take holds no samples") end
  for _, r in ipairs(empty) do playlist:remove_region(r) end
  if playlist:region_list():size() ~= 1 then ardour_went_wrong("an empty region of the take stays") end
  -- The take played three times over: twelve seconds to render.
  playlist:duplicate(take, Temporal.timepos_t(take:length():samples()), take:length(), 2)
  local range = session:locations():session_range_location()
  range:set_end(Temporal.timepos_t(3 * take:length():samples()), false)
  print("session range", range:start():samples(), range:_end():samples(), "regions", playlist:region_list():size())

  add_plugin(track)
  add_block_logger(track)
  -- Each lane steps: it holds a point's value until the next point. A point after the
  -- start lies in the middle of the 256-sample cycle it falls in, far from the edges of the
  -- cycles Ardour runs (of 256, 512 or 1024 samples, the grid now and then moved by 16):
  -- which cycle takes a point a few samples from an edge is Ardour's rounding (its lanes
  -- keep beat time, in ticks of 12.5 samples here), which the reference render does not know.
  local function at_sample(seconds)
    local at = math.floor(seconds * RATE)
    return at > 0 and at - at % 256 + 128 or at
  end
  local function lane(row, points)
    local list, curve = ARDOUR.LuaAPI.plugin_automation(proc, row)
    assert(not list:isnil(), "no automation lane for row " .. row)
    list:set_interpolation(Evoral.InterpolationStyle.Discrete)
    for _, p in ipairs(points) do
      curve:add(Temporal.timepos_t(at_sample(p[1])), p[2], false, false)
    end
    local control = proc:to_insert():to_automatable():automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, row), false)
    assert(not control:isnil(), "no control for row " .. row)
    control:set_automation_state(ARDOUR.AutoState.Play)
  end
  -- Release FX twice a second, each fired over an Isolate FX and a Scene FX that the lanes switch on
  -- just before it and that it ends; its type alternates between Vinyl Brake and Back Spin;
  -- between two of them Trans/Roll is chosen over the Isolator. Times in seconds.
  -- Every lane starts at 0 with the value the case starts from: the lever at rest.
  local isolator, transroll, bpf = { { 0, 0 } }, { { 0, 0 } }, { { 0, 0 } }
  local vinyl, backspin, lever = { { 0, 1 } }, { { 0, 0 } }, { { 0, 0 } }
  for k = 0, 21 do
    local at = 0.45 + 0.5 * k
    table.insert(isolator, { at - 0.35, 0 }); table.insert(isolator, { at - 0.25, 1 })
    table.insert(transroll, { at - 0.35, 0 }); table.insert(transroll, { at - 0.15, k % 2 })
    table.insert(bpf, { at - 0.35, 0 }); table.insert(bpf, { at - 0.2, 1 })
    table.insert(vinyl, { at - 0.3, k % 2 == 0 and 1 or 0 })
    table.insert(backspin, { at - 0.3, k % 2 == 1 and 1 or 0 })
    for step, position in ipairs({ 1, 2, 3, 0 }) do table.insert(lever, { at + 0.03 * (step - 1), position / 3 }) end
  end
  lane(R.IsolatorButton, isolator)
  lane(R.TransRollButton, transroll)
  lane(R.BpfEchoButton, bpf)
  lane(R.EchoSwitch, { { 0, 0 } })
  lane(R.VinylBrakeSwitch, vinyl)
  lane(R.BackSpinSwitch, backspin)
  lane(R.ReleaseLever, lever)
  -- The knob's lane on its steps of 1/255 (the plug-in holds a knob on them).
  lane(R.SceneVolume, { { 0, 25 / 255 }, { 3.0, 230 / 255 }, { 7.5, 77 / 255 }, { 11.5, 179 / 255 } })
  -- Saved with the playhead at the start, so that the plug-in's chunk holds the lanes' values
  -- there: the render then does not depend on whether Ardour's first process call of the
  -- export comes before or after it applies the lanes' starting values.
  session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  if not wait_until(function() return session:transport_sample() == 0 end, 10 * RATE) then
    error("the playhead did not move to 0")
  end
  save()
end

-- The saved export session rendered by Ardour's export (its session range, 32-bit float WAV,
-- the preset that ardour_test.sh puts in Ardour's export folder) into render=<file>, and the
-- block logger's record of the process cycles of the render: into blocks=<file> a line each,
-- "<transport position> <samples> <1 rolling | 0 not> <1 moving | 0 not>", and into
-- input=<file> what the plug-in after the logger received, as 32-bit floats, each cycle's
-- left samples and then its right ones. The export runs here, not in ardour7-export,
-- because only this process can read the logger's memory.
cases["export-render"] = function()
  assert(files.render and files.blocks and files.input, "export-render needs render=, blocks= and input=<file>")
  start_engine()
  local track = load_existing(1)
  local logger = track:nth_plugin(0):to_insert():plugin(0):to_luaproc()
  assert(not logger:isnil(), "the track's first processor is not the block logger")
  local folder, name = files.render:match("^(.*)/([^/]+)%.wav$")
  assert(folder, "render= is not a path ending in .wav: " .. files.render)
  local export = session:simple_export()
  export:set_name(name)
  export:set_folder(folder)
  assert(export:set_preset(EXPORT_PRESET), "Ardour does not know the export preset")
  assert(export:run_export(), "Ardour's export failed")
  local shm = logger:shmem()
  local count, frames = shm:atomic_get_int(0), shm:atomic_get_int(1)
  assert(count <= BLOCK_CYCLES, "the block logger kept " .. BLOCK_CYCLES .. " of " .. count .. " calls")
  assert(frames <= BLOCK_FRAMES, "the block logger kept the samples of " .. BLOCK_FRAMES .. " of " .. frames .. " frames")
  local out = assert(io.open(files.blocks, "w"))
  for k = 0, count - 1 do
    local at = 2 + 4 * k
    out:write(string.format("%d %d %d %d\n", shm:atomic_get_int(at), shm:atomic_get_int(at + 1),
                            shm:atomic_get_int(at + 2), shm:atomic_get_int(at + 3)))
  end
  out:close()
  -- The samples as they lie in the logger's memory, 512 at a time.
  local samples = shm:to_float(BLOCK_SAMPLES_AT):array()
  local raw = assert(io.open(files.input, "wb"))
  local chunk, values = 512, {}
  for first = 1, 2 * frames, chunk do
    local n = math.min(chunk, 2 * frames - first + 1)
    for k = 1, n do values[k] = samples[first + k - 1] end
    raw:write(string.pack("<" .. string.rep("f", n), table.unpack(values, 1, n)))
  end
  raw:close()
end

-- A tempo map that changes tempo at the start of bar 1, while rolling: the plug-in on the
-- track between a click source (a click every 5 s from 0.3 s of the transport's position
-- on, click_source.lua) and a recorder of its output (output_recorder.lua), its Scene FX
-- echo on, rolling from the start for 7 s. Into recording=<file>: what the plug-in put
-- out while rolling, as 32-bit floats; into the report, "recorded-from <transport sample>",
-- "tempo <sample> <quarter notes a minute>" from each tempo's start on (Ardour's map),
-- "clicks <first> <every>" and "rolled <samples>".
local function tempo_change(bpm, new_bpm, beats, unit)
  assert(files.recording, "a tempo-change case needs recording=<file>")
  start_engine()
  local track = new_session()
  local tm = Temporal.TempoMap.write_copy()
  tm:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
  tm:set_meter(Temporal.Meter(beats, unit), Temporal.timepos_t(0))
  local change = Temporal.timepos_t.from_ticks(math.floor(beats * 4 / unit * 1920 + 0.5))
  tm:set_tempo(Temporal.Tempo(new_bpm, new_bpm, 4), change)
  Temporal.TempoMap.update(tm)
  tm = Temporal.TempoMap.read()
  report:write(string.format("tempo 0 %.17g\n", tm:quarters_per_minute_at(Temporal.timepos_t(0))))
  report:write(string.format("tempo %d %.17g\n", change:samples(),
                             tm:quarters_per_minute_at(Temporal.timepos_t(change:samples() + 1))))
  report:write("clicks 14400 240000\n")
  local recorder = ARDOUR.LuaAPI.new_luaproc(session, "TVQ Output Recorder")
  assert(not recorder:isnil(), "Ardour does not know the output recorder script")
  assert(track:add_processor_by_index(recorder, 0, nil, true) == 0, "cannot add the output recorder")
  add_plugin(track)
  local clicks = ARDOUR.LuaAPI.new_luaproc(session, "TVQ Click Source")
  assert(not clicks:isnil(), "Ardour does not know the click source script")
  assert(track:add_processor_by_index(clicks, 0, nil, true) == 0, "cannot add the click source")
  set(R.EchoButton, 1)
  set(R.SceneVolume, 1)
  roll()
  run_samples(7 * RATE)
  report:write(string.format("rolled %d\n", 7 * RATE))
  session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  if not wait_until(function() return not session:transport_rolling() end, 10 * RATE) then
    error("the transport did not stop")
  end
  local shm = recorder:to_insert():plugin(0):to_luaproc():shmem()
  local frames, from = math.min(shm:atomic_get_int(0), 480000), shm:atomic_get_int(1)
  report:write(string.format("recorded-from %d\n", from))
  local samples = shm:to_float(2):array()
  local raw = assert(io.open(files.recording, "wb"))
  local chunk, values = 512, {}
  for first = 1, frames, chunk do
    local n = math.min(chunk, frames - first + 1)
    for k = 1, n do values[k] = samples[first + k - 1] end
    raw:write(string.pack("<" .. string.rep("f", n), table.unpack(values, 1, n)))
  end
  raw:close()
  save()
end

-- 4/4 at 120 quarter notes a minute, 150 from bar 1; 6/8 at 90, 140 from bar 1.
cases["tempo-change-4-4"] = function() tempo_change(120, 150, 4, 4) end
cases["tempo-change-6-8"] = function() tempo_change(90, 140, 6, 8) end

-- The plug-in on a track, nothing touched, the transport standing: for a session opened in
-- Ardour's window (gui_loop_repro.sh).
cases["untouched"] = function()
  plugin_session(false)
  save()
end

local run = cases[case_name]
assert(run, "no case " .. case_name)
run()
report:write("done\n")
report:close()
print("case " .. case_name .. " saved")
close_session()
