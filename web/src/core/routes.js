// Routes and their hashes, the Back history and the serializer that lets
// only the latest requested screen draw. Nothing here touches the page.

export const routeNames = Object.freeze([
  "home", "profiles", "records", "types", "profile", "type", "document",
  "settings", "licences", "check", "parties", "catalog",
]);

const sections = {
  home: "home", profiles: "profiles", records: "records", types: "types", profile: "profiles",
  type: "types", document: "records", settings: "settings", licences: "settings", check: "check",
  parties: "parties", catalog: "catalog",
};

export function routeSection(route) {
  return sections[route?.name] ?? "home";
}

export function parseRoute(hash) {
  let rest = String(hash ?? "");
  if (rest.startsWith("#")) rest = rest.slice(1);
  if (rest.startsWith("/")) rest = rest.slice(1);
  const parts = rest.split("/").filter((part) => part !== "");
  const [first, second, third, fourth] = parts;
  switch (first) {
    case "profiles":
    case "settings":
    case "licences":
    case "check":
      return { name: first };
    case "records":
    case "types":
      return second === undefined ? { name: first } : { name: first, profileId: second };
    case "profile":
      return { name: "profile", id: second ?? null };
    case "type":
      if (second !== undefined) return { name: "type", id: second };
      break;
    case "parties":
    case "catalog":
      if (second !== undefined) return { name: first, profileId: second };
      break;
    case "document":
      if (second !== undefined && third !== undefined) {
        const route = { name: "document", id: second === "new" ? null : second, profileId: third };
        if (fourth !== undefined) route.typeId = fourth;
        return route;
      }
      break;
    default:
      break;
  }
  return { name: "home" };
}

export function formatRoute(route) {
  switch (route?.name) {
    case "profiles":
    case "settings":
    case "licences":
    case "check":
      return `#/${route.name}`;
    case "records":
    case "types":
      return route.profileId ? `#/${route.name}/${route.profileId}` : `#/${route.name}`;
    case "profile":
      return route.id ? `#/profile/${route.id}` : "#/profile";
    case "type":
      return `#/type/${route.id}`;
    case "parties":
    case "catalog":
      return `#/${route.name}/${route.profileId}`;
    case "document": {
      const base = `#/document/${route.id ?? "new"}/${route.profileId}`;
      return route.typeId ? `${base}/${route.typeId}` : base;
    }
    default:
      return "#/";
  }
}

export const historyLimit = 50;

export function createHistory(limit = historyLimit) {
  const entries = [];
  return {
    entries,
    push(hash) {
      if (entries[entries.length - 1] === hash) return;
      entries.push(hash);
      if (entries.length > limit) entries.splice(0, entries.length - limit);
    },
    // The target is pushed again by the hash change it causes.
    backTarget() {
      if (entries.length >= 2) {
        const target = entries[entries.length - 2];
        entries.splice(entries.length - 2, 2);
        return target;
      }
      entries.length = 0;
      return "#/";
    },
  };
}

// Tasks run one after another; a task whose turn comes after a newer one was
// asked for is skipped, and a failure does not break the chain.
export class RunSerializer {
  #tail = Promise.resolve();
  #latest = 0;

  run(task) {
    const ticket = ++this.#latest;
    const turn = this.#tail.then(async () => {
      if (ticket !== this.#latest) return false;
      await task();
      return true;
    });
    this.#tail = turn.catch(() => undefined);
    return turn;
  }
}
