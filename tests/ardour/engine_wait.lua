-- Waiting on Ardour's engine in a headless ardour7-lua script (the dummy backend runs in
-- real time). Loaded by the scripts beside it:
--   local engine = dofile(here .. "engine_wait.lua")
local M = {}
local MAX_WAIT_US = 20000000 -- no wait lasts longer than this (20 s of wall time)

-- Lets the engine run n more samples.
function M.run_samples(n)
  local start = AudioEngine:processed_samples()
  local waited = 0
  while AudioEngine:processed_samples() - start < n do
    if waited > MAX_WAIT_US then error("the engine ran no cycles for 20 s") end
    ARDOUR.LuaAPI.usleep(2000)
    waited = waited + 2000
  end
end

-- Waits (bounded) until ready() holds, letting the engine run; false when it never did.
function M.wait_until(ready, samples)
  local start = AudioEngine:processed_samples()
  while not ready() do
    if AudioEngine:processed_samples() - start >= samples then return false end
    M.run_samples(1024)
  end
  return true
end

return M
