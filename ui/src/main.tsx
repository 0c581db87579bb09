import "./styles/app.css";
import "./shell/theme";
import { startPage } from "./shell/bootstrap";

startPage(window.location.search, document.getElementById("root")!);
