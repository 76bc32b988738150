-- Run by tools/ardour-vst2-check.sh through Ardour's headless Lua session
-- tool: Ardour scans the Sorvane.so in the given folder as a Linux VST2,
-- loads it on a track, lists its parameters, sends audio through it,
-- bypasses it, selects a program, and saves and reopens the session.
-- Ardour has VST2 declarations of its own, so this checks our interface
-- declarations against a host we did not write.
local vst_dir = arg[1]
local session_dir = arg[2]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave")
assert (create_session (session_dir, "sorvane-check", 48000), "could not create a session")

ARDOUR.config ():set_use_lxvst (true)
ARDOUR.config ():set_plugin_path_lxvst (vst_dir)

local found = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.name == "Sorvane" and p.type == ARDOUR.PluginType.LXVST then found = p end
end
assert (found, "Ardour's scan did not list Sorvane as a Linux VST2")
print (string.format ("scan: name \"%s\", vendor \"%s\", unique id %s, %d audio in, %d audio out",
	found.name, found.creator, found.unique_id, found.n_inputs:n_audio (), found.n_outputs:n_audio ()))

local track = Session:new_audio_track (2, 2, nil, 1, "Sorvane", -1, ARDOUR.TrackMode.Normal, true):front ()
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local proc = ARDOUR.LuaAPI.new_plugin (Session, "Sorvane", ARDOUR.PluginType.LXVST, "")
assert (not proc:isnil (), "Ardour could not load Sorvane")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "could not insert Sorvane")
local plugin = proc:to_insert ():plugin (0)
print ("loaded: " .. proc:name () .. ", " .. plugin:get_info ().creator)

local controls = 0
for i = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
		print (string.format ("parameter %d \"%s\" = %.3f", controls, plugin:parameter_label (i), ARDOUR.LuaAPI.get_processor_param (proc, controls)))
		controls = controls + 1
	end
end
print ("parameters: " .. controls)
assert (controls == 16, "Ardour sees " .. controls .. " parameters, not 16")

-- Audio: the dummy engine feeds a sine to the track's inputs; with input
-- monitoring it runs through the plug-in on every cycle. The track's meter
-- after the plug-in shows what came out.
local function level ()
	ARDOUR.LuaAPI.usleep (300000)
	track:peak_meter ():reset_max ()
	ARDOUR.LuaAPI.usleep (700000)
	return track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterMaxPeak)
end

proc:deactivate ()
local dry = level ()
proc:activate ()
local default = level ()
ARDOUR.LuaAPI.set_processor_param (proc, 12, 1.0) -- Output fully up
local louder = level ()
ARDOUR.LuaAPI.set_processor_param (proc, 12, 0.0) -- Output fully down
local quieter = level ()
ARDOUR.LuaAPI.set_processor_param (proc, 12, 0.5)
ARDOUR.LuaAPI.set_processor_param (proc, 9, 0.0)  -- Threshold fully down
ARDOUR.LuaAPI.set_processor_param (proc, 8, 1.0)  -- Ratio fully up
local compressed = level ()
print (string.format ("levels (dBFS): plug-in off %.2f, default program %.2f, output up %.2f, output down %.2f, "
	.. "threshold down %.2f", dry, default, louder, quieter, compressed))
assert (louder > default + 3 and quieter < default - 3, "the plug-in's output control does not reach the audio")
assert (compressed < dry - 3, "the plug-in does not compress")

-- Ardour's own bypass of the insert: Ardour sends the host's set-bypass call
-- (it found the plug-in answers yes to "bypass") and keeps running it.
proc:to_insert ():enable (false)
local bypassed = level ()
proc:to_insert ():enable (true)
local again = level ()
print (string.format ("levels (dBFS): bypassed in Ardour %.2f, on again %.2f", bypassed, again))
assert (math.abs (bypassed - dry) < 0.01, "Ardour's bypass does not pass the input")
assert (again < dry - 3, "the plug-in does not compress again after bypass")

-- The factory programs, which Ardour offers as the plug-in's presets.
local programs = {}
local info = plugin:get_info ()
local presets = info:get_presets (false)
for preset in presets:iter () do programs[#programs + 1] = preset.label end
print ("programs: " .. #programs .. " (" .. table.concat (programs, ", ") .. ")")
assert (#programs == 13 and programs[1] == "0 - Default" and programs[13] == "12 - Sidechain Bass",
	"Ardour does not list the 13 programs")
-- (The plug-in's own list names them without the number.)
local masterExtreme = plugin:preset_by_label ("Master Extreme")
assert (masterExtreme, "the plug-in has no program \"Master Extreme\" in Ardour")
assert (plugin:load_preset (masterExtreme), "Ardour could not select a program")
local threshold = ARDOUR.LuaAPI.get_processor_param (proc, 9)
print (string.format ("program \"Master Extreme\" selected: Threshold %.3f, Ratio %.3f", threshold,
	ARDOUR.LuaAPI.get_processor_param (proc, 8)))
assert (math.abs (threshold - 0.977) < 1e-6, "selecting a program did not set its values")

-- Saved with the session (Ardour keeps the plug-in's chunk) and opened
-- again: a fresh instance gets the same 16 values back.
ARDOUR.LuaAPI.set_processor_param (proc, 7, 0.35)  -- Knee
ARDOUR.LuaAPI.set_processor_param (proc, 14, 1.0)  -- M/S Input
ARDOUR.LuaAPI.usleep (200000)
local saved = {}
for i = 0, 15 do saved[i] = ARDOUR.LuaAPI.get_processor_param (proc, i) end
proc = nil
plugin = nil
track = nil
Session:save_state ("", false, false, false, false, false)
close_session ()
local document = ARDOUR.LuaAPI.file_get_contents (ARDOUR.LuaAPI.build_filename (session_dir, "sorvane-check.ardour"))
local chunk = string.match (document, "<lxvst[^>]*>%s*<chunk[^>]*>([^<]+)</chunk>")
assert (chunk, "Ardour saved no chunk for the plug-in")
print (string.format ("session saved: the plug-in's chunk, %d characters of base64", #chunk))
assert (load_session (session_dir, "sorvane-check"), "could not open the saved session")
local reopened = Session:route_by_name ("Sorvane"):nth_plugin (0)
assert (not reopened:isnil (), "the reopened session has no Sorvane")
local restored = 0
for i = 0, 15 do
	if ARDOUR.LuaAPI.get_processor_param (reopened, i) == saved[i] then restored = restored + 1 end
end
print (string.format ("session saved and reopened: %d of 16 values restored", restored))
assert (restored == 16, "the saved session did not restore the plug-in's values")

print ("Ardour: Sorvane.so scanned, loaded, 16 parameters, audio processed, bypass passes, 13 programs, state restored")
