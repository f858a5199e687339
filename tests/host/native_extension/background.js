// Asks the test's server on loopback for a command, sends it to the native host, and posts back
// what came of it: the reply, or the error the browser reported in its place.
(async () => {
  const harness = await (await fetch(chrome.runtime.getURL("harness.json"))).json();
  const server = `http://127.0.0.1:${harness.port}/`;
  const command = await (await fetch(server + "command")).json();
  chrome.runtime.sendNativeMessage(harness.host, command, (reply) => {
    const error = chrome.runtime.lastError;
    const outcome = error ? {error: error.message} : {reply};
    fetch(server + "outcome", {method: "POST", body: JSON.stringify(outcome)});
  });
})();
