// The update control: a check button, an install button and a status line.
// It is its own small module, loaded only when the settings screen shows
// it, so it imports nothing and is handed its texts and the command call.
// It keeps no state but the version it found.

function fill(text, values) {
  return String(text ?? "").replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole,
  );
}

export function updateControl(texts, invoke) {
  const block = document.createElement("div");
  block.className = "update-control";
  const row = document.createElement("div");
  row.className = "button-row";
  const check = document.createElement("button");
  check.type = "button";
  check.textContent = fill(texts.updateCheck, {});
  const install = document.createElement("button");
  install.type = "button";
  install.className = "primary";
  install.textContent = fill(texts.updateInstall, {});
  install.hidden = true;
  const status = document.createElement("p");
  status.className = "update-status";
  status.setAttribute("role", "status");
  status.setAttribute("aria-live", "polite");
  row.append(check, install);
  block.append(row, status);

  let found = null;
  const say = (text, values = {}) => {
    status.textContent = fill(text, values);
  };

  check.addEventListener("click", async () => {
    check.disabled = true;
    install.hidden = true;
    say(texts.updateChecking);
    try {
      const info = await invoke("update_check", {});
      if (info) {
        found = info.version;
        say(texts.updateReady, { version: found });
        install.hidden = false;
        install.focus();
      } else {
        found = null;
        say(texts.updateNone);
      }
    } catch {
      say(texts.updateFailed);
    } finally {
      check.disabled = false;
    }
  });

  install.addEventListener("click", async () => {
    check.disabled = true;
    install.disabled = true;
    say(texts.updateInstalling, found ? { version: found } : {});
    try {
      // Success restarts the application; the status stays as it is.
      await invoke("update_install", {});
    } catch {
      say(texts.updateFailed);
    } finally {
      check.disabled = false;
      install.disabled = false;
    }
  });

  return block;
}
