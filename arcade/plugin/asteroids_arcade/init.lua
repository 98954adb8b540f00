-- asteroids_arcade: the arcade machine's side of asteroids-arcade. At every start of the
-- vector generator (the game's write to 0x3000) it hands the finished display list to the
-- server, and it applies the newest key byte the server sent to the machine's switches.
-- Everything else (the bot's address, frame numbers, lock-step timing, games, scores)
-- lives in the server.
--
-- The channel is one TCP connection through MAME's own socket files, which every MAME
-- build has; the server listens on loopback and names its address in the environment.
--   plugin -> server  'F' + 1024 bytes: word 0, then the half that word 0 names, from
--                     its second word on (bytes 0x4002.. or 0x4402.. of vector RAM)
--                     'W' once a second while waiting: a write that fails when the
--                     server is gone (a read cannot tell)
--   server -> plugin  'K' keys control: the bot's key byte, then bit 0 coin, bit 1
--                     1 player start, bit 7 wait for the answer to the next frame
--                     'Q': end the machine
-- Until the first answer the machine waits after each frame; after that only while the
-- last answer asked for it (lock-step). Without waiting it never stalls the game.
local exports = {
	name = "asteroids_arcade",
	version = "1.0.0",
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
local WAIT = 0x80
local VECTOR_RAM = 0x4000

function plugin.startplugin()
	local address = os.getenv("ASTEROIDS_ARCADE_LINK")
	if not address then
		return  -- not started by asteroids-arcade
	end

	local link = emu.file("", 3)  -- read and write: connect
	local failed = link:open("socket." .. address)
	if failed then
		emu.print_error("asteroids_arcade: cannot reach the server at " .. address .. ": " .. tostring(failed))
		return
	end

	local keys, control, wait, pending = 0, 0, true, ""
	local taps = {}

	local function stop(why)
		if why then emu.print_error("asteroids_arcade: " .. why) end
		wait = false
		manager.machine:exit()
	end

	local function press(bits)
		for _, c in ipairs(CONTROLS) do
			local field = manager.machine.ioport.ports[c.port]:field(c.mask)
			if field then field:set_value((bits & c.bit) ~= 0 and 1 or 0) end
		end
	end

	-- Takes every complete message that has arrived; true when a key message was among them.
	local function receive()
		local data = link:read(4096)
		if data and #data > 0 then pending = pending .. data end
		local answered = false
		while #pending > 0 do
			local kind = pending:sub(1, 1)
			if kind == "K" then
				if #pending < 3 then break end
				keys = pending:byte(2)
				local c = pending:byte(3)
				wait = (c & WAIT) ~= 0
				if (c & 0x7F) ~= control then
					control = c & 0x7F
					press(control)
				end
				pending = pending:sub(4)
				answered = true
			elseif kind == "Q" then
				pending = ""
				stop()
				return true
			else
				stop("unknown message from the server")
				return true
			end
		end
		return answered
	end

	local function frame(space)
		local half = (space:read_u16(VECTOR_RAM) & 0x200) ~= 0 and 0x402 or 0x002
		local list = space:read_range(VECTOR_RAM, VECTOR_RAM + 1, 8)
			.. space:read_range(VECTOR_RAM + half, VECTOR_RAM + half + 1021, 8)
		if link:write("F" .. list) ~= 1025 then
			stop("the server is gone")
			return
		end
		if not wait then
			receive()
			return
		end
		-- Lock-step: the server answers every frame in time, by itself if the bot is late.
		local second = os.time()
		while not receive() do
			if os.time() ~= second then
				second = os.time()
				if link:write("W") ~= 1 then
					stop("the server is gone")
					return
				end
			end
		end
	end

	local function start()
		local space = manager.machine.devices[":maincpu"].spaces["program"]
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
