-- Creates the session the GUI test opens: one stereo track "Verb" with tondo as its first
-- plug-in, saved with tondo's own defaults. Run with ardour7-lua, in the test's private HOME
-- (where ~/.vst3 holds the bundle and the scanner has already seen it):
--   ardour7-lua prepare-session.lua <folder of tondo_common.lua> <session folder> <session name>
--     [<parameter name>=<value>...]
-- Values are the host's normalised 0..1. Prints "ids <route id> <processor id>", which name
-- tondo's plug-in window in Ardour's window state, and "param <index> <name> <value>" for each of
-- tondo's parameters as saved (the GUI test finds its parameters' indices there).

local common, folder, name = arg[1], arg[2], arg[3]
assert(common and folder and name,
  "usage: prepare-session.lua <folder of tondo_common.lua> <session folder> <session name> [<name>=<value>...]")
dofile(common .. "/tondo_common.lua")

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:start(false)

assert(create_session(folder, name, 48000), "cannot create the session")

local tracks = Session:new_audio_track(2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local insert = add_tondo_to(track)

print(string.format("ids %s %s", track:to_stateful():id():to_s(),
  track:nth_plugin(0):to_stateful():id():to_s()))

for i = 4, #arg do
  local key, value = arg[i]:match("^(.-)=(.*)$")
  assert(key and tonumber(value), "not <parameter name>=<value>: " .. arg[i])
  assert(ARDOUR.LuaAPI.set_plugin_insert_param(insert, parameter_index(insert, key), tonumber(value)),
    "cannot set " .. key)
end

local plugin = insert:plugin(0)
for i = 0, plugin:parameter_count() - 1 do
  print(string.format("param %d %s %.6f", i, plugin:parameter_label(i),
    ARDOUR.LuaAPI.get_plugin_insert_param(insert, i, true)))
end

Session:save_state("", false, false, false, false, false)
close_session()
