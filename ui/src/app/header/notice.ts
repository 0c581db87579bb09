// The open-source notice shown in the licence dialog: the studio configurator's own, then every
// third-party licence the build gathered.
import { THIRD_PARTY_NOTICES } from "virtual:license-notices";
import { FIRMWARE_DOCS_SITE } from "./firmwareDocs";

const STUDIO_NOTICE = `Vantrel Studio
Copyright The Vantrel Project Contributors

This product includes software developed by the Vantrel Project (${FIRMWARE_DOCS_SITE}/),
licensed under the Apache License, Version 2.0. You may obtain a copy of the License at

    http://www.apache.org/licenses/LICENSE-2.0

Unless required by applicable law or agreed to in writing, software distributed under the License is
distributed on an "AS IS" BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
See the License for the specific language governing permissions and limitations under the License.`;

export const NOTICE = `${STUDIO_NOTICE}


Third-party software

${THIRD_PARTY_NOTICES}`;
