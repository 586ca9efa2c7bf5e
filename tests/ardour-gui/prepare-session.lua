-- Creates the session the GUI test opens: one stereo track "Verb" with tondo as its first
-- plug-in, saved with tondo's own defaults. Run with ardour7-lua, in the test's private HOME
-- (where ~/.vst3 holds the bundle and the scanner has already seen it):
--   ardour7-lua prepare-session.lua <session folder> <session name> [<parameter name>=<value>...]
-- Values are the host's normalised 0..1. Prints "ids <route id> <processor id>", which name
-- tondo's plug-in window in Ardour's window state, and "param <index> <name> <value>" for each of
-- tondo's parameters as saved.

local folder, name = arg[1], arg[2]
assert(folder and name, "usage: prepare-session.lua <session folder> <session name> [<name>=<value>...]")

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:start(false)

local session = create_session(folder, name, 48000)
assert(session, "cannot create the session")

local tracks = session:new_audio_track(2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true)
local track = tracks:front()

local tondo = ARDOUR.LuaAPI.new_plugin(session, "tondo", ARDOUR.PluginType.VST3, "")
assert(not tondo:isnil(), "Ardour does not list tondo: was the bundle scanned?")
assert(track:add_processor_by_index(tondo, 0, nil, true), "cannot add tondo to the track")

print(string.format("ids %s %s", track:to_stateful():id():to_s(), tondo:to_stateful():id():to_s()))
local plugin = tondo:to_insert():plugin(0)

local wanted = {}
for i = 3, #arg do
  local key, value = arg[i]:match("^(.-)=(.*)$")
  assert(key and tonumber(value), "not <parameter name>=<value>: " .. arg[i])
  wanted[key] = tonumber(value)
end
for i = 0, plugin:parameter_count() - 1 do
  local value = wanted[plugin:parameter_label(i)]
  if value then
    assert(ARDOUR.LuaAPI.set_processor_param(tondo, i, value), "cannot set " .. plugin:parameter_label(i))
    wanted[plugin:parameter_label(i)] = nil
  end
end
assert(next(wanted) == nil, "tondo has no parameter " .. tostring(next(wanted)))

for i = 0, plugin:parameter_count() - 1 do
  print(string.format("param %d %s %.6f", i, plugin:parameter_label(i),
    ARDOUR.LuaAPI.get_processor_param(tondo, i, true)))
end

session:save_state("", false, false, false, false, false)
close_session()
