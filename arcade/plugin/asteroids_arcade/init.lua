-- asteroids_arcade: the arcade machine's side of asteroids-arcade. At every start of the
-- vector generator (the game's write to 0x3000) it hands the finished display list to the
-- server, waits for the server's answer, and applies the key byte in it to the machine's
-- switches. Everything else (the bot's address, frame numbers, lock-step timing, games,
-- scores) lives in the server.
--
-- Two channels, both opened by the server for this MAME alone:
--   plugin -> server  one TCP connection through MAME's own socket files, to the address
--                     in ASTEROIDS_ARCADE_LINK:
--                     'H' + the 32 characters of ASTEROIDS_ARCADE_SECRET, first: the
--                         server serves no connection without them
--                     'F' + 1024 bytes: word 0, then the half that word 0 names, from
--                         its second word on (bytes 0x4002.. or 0x4402.. of vector RAM)
--                     'E' + text + newline: this MAME lacks what the plugin needs
--   server -> plugin  MAME's standard input, one line per message:
--                     "K" + keys + control, two hex digits each: the answer to a frame,
--                         control bit 0 coin, bit 1 1 player start
--                     "Q": end the machine
-- After each frame the plugin waits for its answer with a blocking read of standard input:
-- the machine never runs ahead of the server and spends no time spinning. In real time the
-- server answers at once; in lock-step when the bot has. The end of standard input means
-- that the server is gone.
local exports = {
	name = "asteroids_arcade",
	version = "1.1.0",
	description = "Display lists out and keys in for asteroids-arcade",
	license = "MIT",
	author = { name = "asteroids-bot" } }

local plugin = exports

-- The bot's key bits by the address where the game reads the switch (bit 7, set = down).
-- Applied as the game reads them, so that keys answering a frame act in the very next one.
local KEY_SWITCHES = { [0x2003] = 0x01, [0x2004] = 0x02, [0x2405] = 0x04, [0x2406] = 0x08, [0x2407] = 0x10 }
-- The control bits and the field, by port tag and mask, that each one holds down.
local CONTROLS = { { bit = 0x01, port = ":IN1", mask = 0x01 },   -- coin 1
                   { bit = 0x02, port = ":IN1", mask = 0x08 } }  -- 1 player start
local VECTOR_RAM = 0x4000

-- What this MAME's Lua must offer; the first thing missing, or nil.
local function missing()
	if type(manager) ~= "userdata" and type(manager) ~= "table" then return "manager" end
	if not emu.file then return "emu.file" end
	if not (emu.add_machine_reset_notifier or emu.register_start) then
		return "emu.add_machine_reset_notifier or emu.register_start"
	end
	if not (io and io.stdin) then return "io.stdin" end
	return nil
end

function plugin.startplugin()
	local address = os.getenv("ASTEROIDS_ARCADE_LINK")
	local secret = os.getenv("ASTEROIDS_ARCADE_SECRET")
	if not address or not secret then
		return  -- not started by asteroids-arcade
	end

	local link = emu.file("", 3)  -- read and write: connect
	local failed = link:open("socket." .. address)
	if failed then
		emu.print_error("asteroids_arcade: cannot reach the server at " .. address .. ": " .. tostring(failed))
		return
	end
	link:write("H" .. secret)
	local lacking = missing()
	if lacking then
		link:write("E" .. "this MAME's Lua has no " .. lacking .. "\n")
		return
	end

	local keys, control = 0, 0
	local taps = {}

	local function stop(why)
		if why then emu.print_error("asteroids_arcade: " .. why) end
		manager.machine:exit()
	end

	local function press(bits)
		for _, c in ipairs(CONTROLS) do
			local field = manager.machine.ioport.ports[c.port]:field(c.mask)
			if field then field:set_value((bits & c.bit) ~= 0 and 1 or 0) end
		end
	end

	-- Waits for the server's answer to the frame just sent and takes it.
	local function answer()
		local line = io.stdin:read("l")
		if not line then
			stop("the server is gone")
		elseif line:sub(1, 1) == "K" and #line == 5 then
			keys = tonumber(line:sub(2, 3), 16) or 0
			local c = tonumber(line:sub(4, 5), 16) or 0
			if c ~= control then
				control = c
				press(control)
			end
		elseif line == "Q" then
			stop()
		else
			stop("unknown message from the server: " .. line)
		end
	end

	local function frame(space)
		local half = (space:read_u16(VECTOR_RAM) & 0x200) ~= 0 and 0x402 or 0x002
		local list = space:read_range(VECTOR_RAM, VECTOR_RAM + 1, 8)
			.. space:read_range(VECTOR_RAM + half, VECTOR_RAM + half + 1021, 8)
		if link:write("F" .. list) ~= 1025 then
			stop("the server is gone")
			return
		end
		answer()
	end

	local function start()
		local space = manager.machine.devices[":maincpu"].spaces["program"]
		local port = manager.machine.ioport.ports[":IN1"]
		for _, call in ipairs({ { space, "install_write_tap" }, { space, "install_read_tap" }, { port, "field" } }) do
			local found, f = pcall(function() return call[1][call[2]] end)
			if not found or not f then
				link:write("E" .. "this MAME's Lua has no " .. call[2] .. "\n")
				stop()
				return
			end
		end
		for _, tap in ipairs(taps) do tap:remove() end
		taps = {
			space:install_write_tap(0x3000, 0x3000, "asteroids_arcade_frame",
				function() frame(space) end),
			space:install_read_tap(0x2003, 0x2004, "asteroids_arcade_keys_in0",
				function(offset, data) if keys & KEY_SWITCHES[offset] ~= 0 then return data | 0x80 end end),
			space:install_read_tap(0x2405, 0x2407, "asteroids_arcade_keys_in1",
				function(offset, data) if keys & KEY_SWITCHES[offset] ~= 0 then return data | 0x80 end end) }
	end

	if emu.add_machine_reset_notifier then
		plugin.subscription = emu.add_machine_reset_notifier(start)
	else
		emu.register_start(start)
	end
end

return exports
